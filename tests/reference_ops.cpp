/*
 * Works out in memory, from a log's bytes, the output files, message texts and failure text of
 * each log operation. Except in CountGames, the work is done in a body passed to Run, which fills
 * an Outcome step by step, with the NUL report as the last message. A game starts at a marker line
 * and reaches to the line before the next marker. Line splitting for most operations, date parsing
 * and name replacement within a line come from the textlog and pokunari functions, so a change
 * there changes these results too.
 */
#include "tests/reference_ops.h"

#include <algorithm>
#include <utility>

#include "files/failure.h"
#include "operations/replace_handle_name.h"
#include "textlog/cp932.h"
#include "textlog/date_time.h"
#include "textlog/format_failure.h"
#include "textlog/line_list.h"
#include "textlog/start_time.h"
#include "textlog/text.h"

namespace reference {
namespace {

using textlog::LineList;

// Find gives a position counted from 1, and 0 for no match, so the marker may stand anywhere in
// the line here.
bool Contains(std::string_view line) { return textlog::Find(line, "===== ") != 0; }

// The first CR or LF at or after `from`, or npos. (A loop of its own: a
// library's find_first_of looks each byte up in the set with a call.)
std::size_t FindBreak(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') return i;
  }
  return std::string_view::npos;
}
// Stricter than Contains: the marker has to be the line's first bytes. Counting and splitting by
// count use this test, the other operations Contains.
bool Begins(std::string_view line) { return textlog::Find(line, "===== ") == 1; }

}  // namespace

// For the bytes 0x83 0x5C and the keyword 0x5C, the walk tests at 0, sees a lead byte and goes on
// to 2, so the trail byte is never taken for a backslash. A lead byte at the very end moves i past
// the size, which is why the loop tests with less-than. An empty keyword is found in any line but
// an empty one.
bool AtCharacterStart(std::string_view line, std::string_view keyword) {
  for (std::size_t i = 0; i < line.size();) {
    if (line.substr(i).starts_with(keyword)) return true;
    const auto c = static_cast<unsigned char>(line[i]);
    i += (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 2 : 1;
  }
  return false;
}

// An empty name passes, as no sequence can start in it.
bool HandleNameIsValid(std::string_view name) {
  for (const char* sequence : {" ", "\x81\x40", "\"", "'", ".", "\\", "<", ">"}) {
    if (AtCharacterStart(name, sequence)) return false;
  }
  return true;
}

std::vector<std::string> NulReport(const std::string& path, const std::string& bytes) {
  const std::size_t nul = bytes.find('\0');
  if (nul == std::string::npos) return {};
  // The count includes the NUL itself: in five bytes with the NUL at index 2, three are reported.
  return {"ファイル " + path + " は途中の NUL 文字で終わっているので、その後の " + std::to_string(bytes.size() - nul) +
          " バイトは読んでいません"};
}

namespace {

void ReportNul(Outcome& out, const std::string& path, const std::string& bytes) {
  for (const std::string& line : NulReport(path, bytes)) out.messages.push_back(line);
}

// Joins the lines first up to, but not including, last. Each gets CR LF whatever break it had in
// the log, so a last line without a break gains one.
std::string Save(const LineList& list, std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t i = first; i < last; ++i) out.append(list[i]).append("\r\n");
  return out;
}

// The body fills the outcome by reference, so files and messages added before a Failure are kept
// beside its text. Other exceptions pass through.
template <typename F>
Outcome Run(F body) {
  Outcome outcome;
  try {
    body(outcome);
  } catch (const textlog::Failure& f) {
    outcome.failure = f.message();
  }
  return outcome;
}

}  // namespace

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  // Without a NUL, find returns npos and substr takes the whole text.
  const std::string_view text = std::string_view(bytes).substr(0, bytes.find('\0'));
  // Each line runs up to the next CR or LF; CR LF ends one line.
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = FindBreak(text, start);
    if (end == std::string_view::npos) break;
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // Only an LF directly after a CR is skipped: "a\r\n\nb" gives "a", an empty line and "b".
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  // A text that ends with a break adds no empty line here.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

Outcome ConditionalSplit(const std::string& bytes, const pokunari::SplitRequest& r) {
  return Run([&](Outcome& out) {
    const LineList log = textlog::SplitLines(bytes);
    const long long n = static_cast<long long>(log.Count());
    std::string output;
    long long copied = 0, i = 0;
    while (i < n) {
      while (!Contains(log.At(i))) ++i;
      LineList block;
      block.Append(log.At(i++));
      while (i < n && !Contains(log.At(i))) block.Append(log.At(i++));
      bool kind = false;
      for (int k = 0; k < 14; ++k) {
        if (r.kinds[k] && textlog::Find(block.At(0), pokunari::TableKindHeaderBytes(k)) != 0) kind = true;
      }
      bool user = false;
      for (const auto& name : r.names) {
        // The bracket before and the space behind keep a name from matching as part of a longer
        // one. Only the block's second line is searched.
        if (name && textlog::Find(block.At(1), "]" + *name + " ") != 0) user = true;
      }
      if (r.any_user) user = true;
      const std::string d(textlog::StartDateText(block.At(0)));
      const double s = textlog::ParseDateTime(textlog::WidenYear(textlog::ValueText(r.period_start)));
      const double e1 = textlog::ParseDateTime(d + " 23:59:59");
      bool period = false;
      // The period is compared by whole days: a game on 2002/01/10 counts for a period starting
      // that day at 12:00, whatever its own time, since the start is held against 23:59:59 and the
      // end against 00:00:00.
      if (s <= e1) {
        const double t = textlog::ParseDateTime(textlog::WidenYear(textlog::ValueText(r.period_end)));
        period = t >= textlog::ParseDateTime(d + " 00:00:00");
      }
      if (r.whole_period) period = true;
      bool selected = kind && user && period;
      const long long m = static_cast<long long>(block.Count());
      if (r.complete_only && textlog::Find(block.At(m - 2), "-----") == 0) selected = false;
      // An empty keyword switches this filter off. An absent one does not: it counts as found
      // nowhere, so games pass only if keyword_contained is false.
      if (!r.keyword || !r.keyword->empty()) {
        bool contained = false;
        for (std::string_view line : block.Lines()) contained = contained || (r.keyword && AtCharacterStart(line, *r.keyword));
        if (contained != r.keyword_contained) selected = false;
      }
      if (selected) {
        ++copied;
        output += Save(block, 0, block.Count());
      }
    }
    out.files.push_back(output);
    out.messages.push_back(std::to_string(copied) + "試合コピーしました");
    ReportNul(out, r.input_path, bytes);
  });
}

long long CountGames(const std::string& bytes) {
  const LineList log = textlog::SplitLines(bytes);
  long long games = 0;
  for (std::string_view line : log.Lines()) games += Begins(line);
  return games;
}

Outcome SplitByCount(const std::string& bytes, long long per_file, const std::string& path) {
  return Run([&](Outcome& out) {
    const LineList log = textlog::SplitLines(bytes);
    const std::size_t c = log.Count();
    std::size_t s = 0, k = 0;
    for (;;) {
      long long j = 0;
      std::size_t e;
      for (;;) {
        if (Begins(log.At(static_cast<long long>(k)))) ++j;
        ++k;
        if (k == c) {
          e = c;
          break;
        }
        // k is already past the marker that went over the limit, so k - 1 is that marker's index.
        // With per_file 2, the third marker ends the piece and opens the next one. Lines before
        // the first game go into the first piece.
        if (j > per_file) {
          e = k - 1;
          break;
        }
      }
      out.files.push_back(Save(log, s, e));
      if (e == c) break;
      // k goes back to the marker as well, so that it is counted again as the new piece's first
      // game.
      s = k = e;
    }
    out.messages.push_back("分割が終了しました。");
    ReportNul(out, path, bytes);
  });
}

Outcome CheckOrder(const std::string& bytes, const std::string& path) {
  return Run([&](Outcome& out) {
    const LineList log = textlog::SplitLines(bytes);
    const long long n = static_cast<long long>(log.Count());
    std::string previous = "1995/12/12 12:12:00";
    bool offended = false;
    long long i = 0;
    while (!Contains(log.At(i))) ++i;
    while (i < n) {
      const std::string current = textlog::GameStartTimeText(log.At(i));
      const double p = textlog::ParseDateTime(previous);
      if (textlog::ParseDateTime(current) < p) {
        offended = true;
        out.messages.push_back("正規順にならんでません。" + textlog::Cp932ToUtf8(current) + "の日時があやしいです。");
      }
      // Each game is compared with the one directly before it, even if that one offended: starts
      // of 10:00, 9:00 and 9:30 give one message, for 9:00.
      previous = current;
      ++i;
      while (i < n && !Contains(log.At(i))) ++i;
    }
    out.messages.push_back(offended ? "だめっぽい" : "正規順に並んでます。OKです。");
    ReportNul(out, path, bytes);
  });
}

Outcome Merge(const std::string& bytes_a, const std::string& bytes_b, const std::string& path_a,
              const std::string& path_b) {
  return Run([&](Outcome& out) {
    const LineList a = textlog::SplitLines(bytes_a), b = textlog::SplitLines(bytes_b);
    const long long na = static_cast<long long>(a.Count()), nb = static_cast<long long>(b.Count());
    LineList output;
    long long ia = 0, ib = 0;
    // Moves i past one game, from its marker to the next marker or the end, and copies it only if
    // write is set.
    auto collect = [&](const LineList& log, long long& i, long long n, bool write) {
      if (write) output.Append(log.At(i));
      ++i;
      while (i < n && !Contains(log.At(i))) {
        if (write) output.Append(log.At(i));
        ++i;
      }
    };
    while (ia < na && ib < nb) {
      while (!Contains(a.At(ia))) ++ia;
      while (!Contains(b.At(ib))) ++ib;
      const std::string ta = textlog::GameStartTimeText(a.At(ia));
      const std::string tb = textlog::GameStartTimeText(b.At(ib));
      double vb = textlog::ParseDateTime(tb), va = textlog::ParseDateTime(ta);
      if (va < vb) {
        collect(a, ia, na, true);
        continue;
      }
      vb = textlog::ParseDateTime(tb);
      va = textlog::ParseDateTime(ta);
      if (va > vb) {
        collect(b, ib, nb, true);
        continue;
      }
      // Equal start times count as the same game: a's copy is written and b's skipped. With a at
      // 10:00 and 10:05, and b at 10:00 and 10:10, the output holds 10:00 and 10:05 from a, then
      // 10:10 from b.
      collect(a, ia, na, true);
      collect(b, ib, nb, false);
    }
    // At most one of these two appends runs. If one log is empty from the start, the other is
    // copied whole, including lines before its first game.
    if (ia == na && ib < nb) output.AppendFrom(b, static_cast<std::size_t>(ib), b.Count());
    if (ib == nb && ia < na) output.AppendFrom(a, static_cast<std::size_t>(ia), a.Count());
    out.files.push_back(Save(output, 0, output.Count()));
    out.messages.push_back("ソート終了");
    ReportNul(out, path_a, bytes_a);
    ReportNul(out, path_b, bytes_b);
  });
}

Outcome Sort(const std::string& bytes, const std::string& path) {
  return Run([&](Outcome& out) {
    const std::string_view text = std::string_view(bytes).substr(0, bytes.find('\0'));
    // Where each line starts, and which lines are marker lines.
    std::vector<std::size_t> games;
    std::vector<std::string> headers;
    std::size_t lines = 0;
    for (std::size_t s = 0; s < text.size(); ++lines) {
      // The last line may have no break; min turns npos into the end of the text.
      const std::size_t e = std::min(FindBreak(text, s), text.size());
      const std::string_view line = text.substr(s, e - s);
      if (Contains(line)) {
        games.push_back(s);
        headers.emplace_back(line);
      }
      s = e == text.size() ? e : text.substr(e, 2) == "\r\n" ? e + 2 : e + 1;
    }
    if (games.empty()) textlog::ThrowIndexOutOfRange(static_cast<long long>(lines));
    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t k = 0; k < games.size(); ++k) {
      order.emplace_back(textlog::ParseDateTime(textlog::GameStartTimeText(headers[k])), k);
    }
    // Stability keeps games with the same start time in log order.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string output(text.substr(0, games[0]));
    output.reserve(text.size() + 2);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::size_t g = order[k].second;
      const std::size_t end = g + 1 < games.size() ? games[g + 1] : text.size();
      output += text.substr(games[g], end - games[g]);
      const char last = text.back();
      // If the log's last game lacks a final break and is moved ahead of another, it needs one, or
      // the next header would run on in its last line. This happens at most once, hence the 2
      // extra bytes reserved.
      if (g + 1 == games.size() && k + 1 < order.size() && last != '\r' && last != '\n') output += "\r\n";
    }
    out.files.push_back(output);
    out.messages.push_back("並べ替えました（" + std::to_string(games.size()) + " 試合）");
    ReportNul(out, path, bytes);
  });
}

Outcome Replace(const std::string& bytes, const std::string& old_name, const std::string& new_name,
                const std::string& path) {
  return Run([&](Outcome& out) {
    if (old_name.empty() && !new_name.empty()) {
      out.messages.push_back("置換前のＨＮを入れてください");
      return;
    }
    // An invalid name only warns and the replacement goes on; a line break in the new name ends
    // the operation after the warning, with no file.
    if (!HandleNameIsValid(old_name)) out.messages.push_back("ＨＮに誤りがあります");
    const bool new_breaks = new_name.find_first_of("\r\n") != std::string::npos;
    if (new_breaks || !HandleNameIsValid(new_name)) out.messages.push_back("ＨＮに誤りがあります");
    if (new_breaks) return;
    const LineList log = textlog::SplitLines(bytes);
    std::string output;
    for (std::string_view line : log.Lines()) output += pokunari::ReplaceNameInLine(line, old_name, new_name) + "\r\n";
    out.files.push_back(output);
    out.messages.push_back("HN 置換終了");
    ReportNul(out, path, bytes);
  });
}

}  // namespace reference
