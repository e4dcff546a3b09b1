// Scans over a TextWindow that look at a log a game block (or a run of
// lines) at a time, and the writer that copies byte ranges out of it.
//
// Line rules are those of LineReader: CR, LF and CR LF each end a line. A
// range whose every line ends in CR LF is written as it stands; any other
// range is written line by line with CR LF after each line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/atomic_file.h"
#include "files/text_window.h"

namespace textlog {

using Pos = std::uint64_t;

// The first CR or LF at or after `from`, reading on as needed (bytes from
// `keep` on stay in the window); Limit() when the text ends first.
Pos FindBreak(TextWindow& w, Pos from, Pos keep);

// The first CR or LF in [from, limit), bytes already in the window; `limit`
// when there is none.
Pos BreakWithin(const TextWindow& w, Pos from, Pos limit);

// The start of the line that holds `at`, not before `floor` (a line start).
Pos LineStart(const TextWindow& w, Pos floor, Pos at);

// The start of the line after the line break at `brk` (CR LF is one break).
Pos AfterBreak(TextWindow& w, Pos brk, Pos keep);

// Nothing before the search need stay in the window.
inline constexpr Pos kKeepNothing = ~Pos{0};

// The start of the first line at or after `from` (a line start) that holds
// the marker "===== " anywhere (contains test), or, with `begins`, at its
// start (begins test). Limit() at the end of the text. Before the window
// reads on, `before_read(limit)` may pass on what lies before a line start;
// what it returns must still be kept, instead of `keep`.
Pos FindMarkerLine(TextWindow& w, Pos from, Pos keep, bool begins,
                   const std::function<Pos(Pos limit)>& before_read = nullptr);

// One game block: from its marker line up to the next marker line or the
// end of the text (GameReader::Block).
struct BlockSpan {
  Pos begin = 0;
  Pos header_end = 0;  // end of the header line's bytes
  Pos second = 0;      // start of line 1; == end for a block of one line
  Pos end = 0;
};

// The line that ends at `end` (after its line break, or at the end of a text
// whose last line has none), not before `floor`: [start, content end).
struct LineSpan {
  Pos begin = 0;
  Pos end = 0;
};
LineSpan LineBefore(const TextWindow& w, Pos floor, Pos end);

// Writes the lines of `bytes` (whole lines, the last one possibly without a
// break) each followed by CR LF.
void WriteLines(AtomicFile& out, std::string_view bytes);

// Collects ranges of lines to write; ranges that follow each other in the
// same window are joined and written in one go (copied from the log's file
// where AtomicFile::Copy takes them).
class RangeWriter {
 public:
  explicit RangeWriter(AtomicFile& out) : out_(&out) {}
  void Add(const TextWindow& w, Pos begin, Pos end);
  void Flush();
  // Writes the range held, then sends what comes after to `out`.
  void SwitchTo(AtomicFile& out) {
    Flush();
    out_ = &out;
  }
  // Writes the range held, then `line` followed by CR LF.
  void WriteLine(std::string_view line) {
    Flush();
    out_->WriteLine(line);
  }
  // Where `w` must keep its bytes from when the caller reads on from `next`:
  // the start of the pending range when the range may still grow by what
  // comes at `next`, else `next`. A pending range that ends before `next`
  // can no longer be joined, so it is written now rather than kept: a scan
  // that passes over much it does not write keeps nothing of it.
  Pos FlushUnlessJoinable(const TextWindow& w, Pos next) {
    if (window_ != &w || begin_ == end_) return next;
    if (end_ < next) {
      Flush();
      return next;
    }
    return std::min(begin_, next);
  }

 private:
  AtomicFile* out_;
  const TextWindow* window_ = nullptr;
  Pos begin_ = 0;
  Pos end_ = 0;
};

// True when no text follows `pos`, reading on to find out.
bool AtTextEnd(TextWindow& w, Pos pos, Pos keep);

// The start of the last line in the window after `from` (a line start),
// whose end may not have been read yet; Limit() when the window ends with a
// finished line. Bytes before `looked` are known to hold no line break after
// `from` (so a long line is not searched again and again).
Pos LastLineStart(const TextWindow& w, Pos from, Pos looked);

// Writes every line from `from` (a line start) to the end of the text.
void CopyRest(TextWindow& w, Pos from, RangeWriter& writer);

// Writes every line of the text, each line that holds `pattern` as `edit`
// makes it (given and giving the line without its line break). A pattern
// holding a CR or LF stands in no line: every line is copied as it stands.
void CopyEditingLines(TextWindow& w, RangeWriter& writer, std::string_view pattern,
                      const std::function<std::string(std::string_view line)>& edit);

// Lines in a whole file, for the messages that name a log's line count.
long long CountLines(const std::string& path);

}  // namespace textlog
