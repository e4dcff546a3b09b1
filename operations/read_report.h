// What an operation says about a log it read, after its own last message.
#pragma once

#include "files/text_window.h"
#include "operations/message_sink.h"

namespace pokunari {

// When the text of `log` ended at a NUL byte before the end of its file (a
// crash of the client may leave one), shows "ファイル %s は途中の NUL 文字で終わって
// いるので、その後の %d バイトは読んでいません": the path the log was opened by,
// and how many bytes of the file the operation left out, from the NUL to the
// file's end (TextWindow::BytesAfterText). Shows nothing otherwise. Every
// operation that reads a log calls it for each log, after its completion
// message, once the log was read as far as the operation reads it.
void ReportTextCutAtNul(const textlog::TextWindow& log, MessageSink& sink);

}  // namespace pokunari
