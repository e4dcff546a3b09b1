// How an operation tells the user something: one text at a time, each shown
// until the user closes it (a message box in the window, a line on standard
// output in the CLI, a recorded text in tests).
#pragma once

#include <string>

#include "files/progress.h"

namespace pokunari {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // `text` is UTF-8. Returns when the user has closed the message.
  virtual void Show(const std::string& text) = 0;
};

// Told how far an operation has read; may stop it (the operation then throws
// textlog::Stopped). Every operation takes one, or null.
using Progress = textlog::Progress;

}  // namespace pokunari
