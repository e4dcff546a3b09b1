/*
 * Turns what the window recorded while reading into one warning, so call it only after the reading
 * is over.
 */
#include "operations/read_report.h"

#include <string>

#include "files/failure.h"

namespace pokunari {

void ReportTextCutAtNul(const textlog::TextWindow& log, MessageSink& sink) {
  if (!log.EndedAtNul()) return;
  sink.Show("ファイル " + textlog::ShowableUtf8(log.path()) + " は途中の NUL 文字で終わっているので、その後の " +
            std::to_string(log.BytesAfterText()) + " バイトは読んでいません");
}

}  // namespace pokunari
