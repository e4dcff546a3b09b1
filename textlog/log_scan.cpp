#include "textlog/log_scan.h"

#include <algorithm>
#include <cstring>

#include "textlog/byte_scan.h"
#include "textlog/line_reader.h"
#include "textlog/score_log.h"

namespace textlog {
namespace {

// The position after the last CR or LF in [from, to), or `from`: looking
// back from `to`, the first break found (lines are short, so this stops
// soon).
const char* AfterLastBreak(const char* from, const char* to) {
  for (const char* p = to; p > from; --p) {
    if (p[-1] == '\n' || p[-1] == '\r') return p;
  }
  return from;
}

}  // namespace

Pos FindBreak(TextWindow& w, Pos from, Pos keep) {
  for (;;) {
    const char* hit = FindCrOrLf(w.At(from), w.At(w.Limit()));
    if (hit < w.At(w.Limit())) return from + static_cast<Pos>(hit - w.At(from));
    from = w.Limit();
    if (!w.Extend(std::min(keep, from))) return w.Limit();
  }
}

Pos BreakWithin(const TextWindow& w, Pos from, Pos limit) {
  return from + static_cast<Pos>(FindCrOrLf(w.At(from), w.At(limit)) - w.At(from));
}

Pos LineStart(const TextWindow& w, Pos floor, Pos at) {
  return floor + static_cast<Pos>(AfterLastBreak(w.At(floor), w.At(at)) - w.At(floor));
}

Pos AfterBreak(TextWindow& w, Pos brk, Pos keep) {
  if (brk >= w.Limit()) return w.Limit();
  if (*w.At(brk) == '\r') {
    if (brk + 1 == w.Limit()) w.Extend(std::min(keep, brk));  // is an LF next?
    if (brk + 1 < w.Limit() && *w.At(brk + 1) == '\n') return brk + 2;
  }
  return brk + 1;
}

Pos FindMarkerLine(TextWindow& w, Pos from, Pos keep, bool begins, const std::function<Pos(Pos limit)>& before_read) {
  Pos search = from;
  for (;;) {
    const char* hit = FindMarker(w.At(search), w.At(w.Limit()));
    if (hit != w.At(w.Limit())) {
      const Pos q = search + static_cast<Pos>(hit - w.At(search));
      if (begins) {
        // A line start: the text's start or right after a line break.
        if (q == 0 || w.At(q)[-1] == '\r' || w.At(q)[-1] == '\n') return q;
        search = q + 1;
        continue;
      }
      // No line break stands in [from, search): the line starts at the last
      // break before q, or at `from`.
      const char* after = AfterLastBreak(w.At(search), w.At(q));
      return after != w.At(search) ? search + static_cast<Pos>(after - w.At(search)) : from;
    }
    // Look again from where a marker cut by the window's end could begin.
    const Pos limit = w.Limit();
    const Pos next = std::max(search, limit >= kBlockMarker.size() ? limit - (kBlockMarker.size() - 1) : 0);
    // The contains test needs the line's start: move `from` to the last line
    // start seen, looking only at bytes not looked at before.
    if (!begins) {
      const char* after = AfterLastBreak(w.At(search), w.At(next));
      if (after != w.At(search)) from = search + static_cast<Pos>(after - w.At(search));
    }
    search = next;
    if (before_read) keep = before_read(search);
    // The begins test looks at the byte before a hit; the contains test
    // needs the line's start.
    const Pos need = begins ? (search > 0 ? search - 1 : 0) : std::min(from, search > 0 ? search - 1 : 0);
    if (!w.Extend(std::min(keep, need))) return w.Limit();
  }
}

LineSpan LineBefore(const TextWindow& w, Pos floor, Pos end) {
  Pos content_end = end;
  if (end > floor) {
    const char last = *w.At(end - 1);
    if (last == '\n') {
      content_end = (end - 1 > floor && *w.At(end - 2) == '\r') ? end - 2 : end - 1;
    } else if (last == '\r') {
      content_end = end - 1;
    }
  }
  const Pos begin = floor + static_cast<Pos>(AfterLastBreak(w.At(floor), w.At(content_end)) - w.At(floor));
  return {begin, content_end};
}

void WriteLines(AtomicFile& out, std::string_view bytes) {
  if (IsCrLfClean(bytes)) {
    out.Write(bytes);
    return;
  }
  // Line by line, in place (the bytes hold no NUL: the window ends there).
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    const char* brk = FindCrOrLf(p, end);
    out.WriteLine(std::string_view(p, static_cast<std::size_t>(brk - p)));
    if (brk == end) break;
    p = brk + (*brk == '\r' && brk + 1 < end && brk[1] == '\n' ? 2 : 1);
  }
}

void RangeWriter::Add(const TextWindow& w, Pos begin, Pos end) {
  if (begin == end) return;
  if (window_ != &w || end_ != begin) {
    Flush();
    window_ = &w;
    begin_ = begin;
  }
  end_ = end;
  // Written in pieces of a few hundred KiB, so that the window need not keep
  // (and move) much that is already copied.
  if (end_ - begin_ >= (Pos{64} << 10)) Flush();
}

void RangeWriter::Flush() {
  if (window_ && begin_ < end_) {
    // Lines that stand as they are written are copied from the log's file
    // where that pays.
    const std::string_view bytes = window_->View(begin_, end_);
    if (!IsCrLfClean(bytes)) {
      WriteLines(*out_, bytes);
    } else if (!out_->Copy(*window_, begin_, end_)) {
      out_->Write(bytes);
    }
  }
  window_ = nullptr;
  begin_ = end_ = 0;
}

bool AtTextEnd(TextWindow& w, Pos pos, Pos keep) {
  while (pos >= w.Limit() && w.Extend(std::min(keep, pos))) {
  }
  return pos >= w.Limit();
}

Pos LastLineStart(const TextWindow& w, Pos from, Pos looked) {
  const Pos start = std::max(from, looked);
  Pos cut = LineStart(w, start, w.Limit());
  if (cut == start) cut = from;  // no break in the bytes not looked at before
  // A CR as the window's last byte may be the first half of a CR LF.
  if (!w.Complete() && cut == w.Limit() && cut > from && *w.At(cut - 1) == '\r') {
    cut = LineBefore(w, from, cut).begin;
  }
  return cut;
}

void CopyRest(TextWindow& w, Pos from, RangeWriter& writer) {
  Pos looked = from;
  for (;;) {
    const Pos cut = w.Complete() ? w.Limit() : LastLineStart(w, from, looked);
    writer.Add(w, from, cut);
    if (w.Complete()) return;
    writer.Flush();
    from = cut;
    looked = w.Limit() > 0 ? w.Limit() - 1 : 0;
    w.Extend(from);
  }
}

void CopyEditingLines(TextWindow& w, RangeWriter& writer, std::string_view pattern,
                      const std::function<std::string(std::string_view line)>& edit) {
  // A line holds no line break: such a pattern stands in none.
  if (pattern.find_first_of("\r\n") != std::string_view::npos) {
    CopyRest(w, 0, writer);
    return;
  }
  // The lines between occurrences of the pattern are copied as they stand.
  const BytesSearch search(pattern, w.View(w.Start(), w.Limit()));
  Pos from = 0;     // where to look for the pattern next
  Pos written = 0;  // lines before this are with the writer
  Pos looked = 0;   // no line break after `written` before this
  for (;;) {
    const char* const limit = w.At(w.Limit());
    const char* const hit = search.In(w.At(from), limit);
    if (hit == limit) {
      if (w.Complete()) break;
      // The finished lines cannot hold an occurrence: pass them on.
      const Pos cut = LastLineStart(w, written, looked);
      writer.Add(w, written, cut);
      writer.Flush();
      written = cut;
      looked = w.Limit() > 0 ? w.Limit() - 1 : 0;
      from = std::max(written, w.Limit() >= pattern.size() ? w.Limit() - pattern.size() + 1 : 0);
      w.Extend(written);
      continue;
    }
    const Pos at = from + static_cast<Pos>(hit - w.At(from));
    const Pos line_begin = LineStart(w, written, at);
    writer.Add(w, written, line_begin);
    const Pos line_end = FindBreak(w, at, writer.FlushUnlessJoinable(w, line_begin));
    writer.WriteLine(edit(w.View(line_begin, line_end)));
    written = from = looked = AfterBreak(w, line_end, line_begin);
    if (line_end >= w.Limit()) break;
  }
  CopyRest(w, written, writer);
}

long long CountLines(const std::string& path) {
  LineReader reader(path);
  std::string_view line;
  while (reader.Next(line)) {
  }
  return reader.Count();
}

}  // namespace textlog
