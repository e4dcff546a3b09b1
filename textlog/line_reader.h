// Reading a file as lines, in constant memory.
//
// A line runs up to the first CR, LF or NUL byte; CR LF is one line break,
// a lone CR or LF is one too. A NUL byte ends the text: it and everything
// after it are ignored. A last line without a line break is still a line; a
// line break at the very end adds no empty line. The splitting is the block
// scans' own (log_scan.h), line by line.
#pragma once

#include <string>
#include <string_view>

#include "files/text_window.h"

namespace textlog {

class LineReader {
 public:
  // Opens the file; a file that cannot be opened, or a folder, throws
  // "ファイル %s は開けません" with `path`, as does a read error later.
  explicit LineReader(const std::string& path) : window_(path) {}
  // Lines of bytes already in memory.
  static LineReader FromBytes(std::string_view bytes) { return LineReader(TextWindow::FromBytes(bytes)); }

  // The next line, without its line break; false at the end of the text.
  // The view stays valid until the next call.
  bool Next(std::string_view& line);

  // How many lines Next has returned.
  long long Count() const { return count_; }

 private:
  explicit LineReader(TextWindow window) : window_(std::move(window)) {}

  TextWindow window_;
  std::uint64_t at_ = 0;  // the next line's start
  long long count_ = 0;
};

}  // namespace textlog
