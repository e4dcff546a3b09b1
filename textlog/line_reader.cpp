#include "textlog/line_reader.h"

#include "textlog/log_scan.h"

namespace textlog {

bool LineReader::Next(std::string_view& line) {
  if (AtTextEnd(window_, at_, at_)) return false;
  const Pos brk = FindBreak(window_, at_, at_);
  // Reading on to see whether a CR is followed by an LF may move the window:
  // the view is taken after it.
  const Pos next = AfterBreak(window_, brk, at_);
  line = window_.View(at_, brk);
  at_ = next;
  ++count_;
  return true;
}

}  // namespace textlog
