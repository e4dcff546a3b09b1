#include "operations/replace_handle_name.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "textlog/atomic_file.h"
#include "textlog/byte_scan.h"
#include "textlog/file_system.h"
#include "textlog/handle_name.h"
#include "textlog/log_scan.h"
#include "textlog/text.h"

namespace pokunari {
namespace {

// Byte where a result line's name column begins, and where its surplus is
// taken from when the new name is longer.
constexpr long long kNameColumn = 7;
constexpr long long kSurplusAt = 19;
constexpr long long kColumnWidth = 12;

// Position of the first occurrence of `pattern` that stands at a name
// boundary (start of line, or after " " or "]"); 0 when there is none.
long long FindAtNameBoundary(std::string_view line, std::string_view pattern) {
  for (std::size_t at = line.find(pattern); at != std::string_view::npos; at = line.find(pattern, at + 1)) {
    if (at == 0 || line[at - 1] == ' ' || line[at - 1] == ']') return static_cast<long long>(at) + 1;
  }
  return 0;
}

// Finds the pattern by its rarest byte: a log is mostly double-byte text,
// whose common lead bytes would stop a search for the first byte at every
// character.
class PatternSearch {
 public:
  PatternSearch(const std::string& pattern, std::string_view sample) : pattern_(pattern) {
    std::array<std::size_t, 256> seen{};
    for (unsigned char c : sample.substr(0, 1 << 16)) ++seen[c];
    for (std::size_t i = 1; i < pattern_.size(); ++i) {
      if (seen[static_cast<unsigned char>(pattern_[i])] < seen[static_cast<unsigned char>(pattern_[anchor_])]) anchor_ = i;
    }
  }

  // The first occurrence in `text`, or npos.
  std::size_t In(std::string_view text) const {
    const char anchor = pattern_[anchor_];
    const char* const end = text.data() + text.size();
    for (std::size_t from = anchor_; from < text.size();) {
      const char* hit = textlog::FindByte(text.data() + from, end, anchor);
      if (hit == end) break;
      const std::size_t at = static_cast<std::size_t>(hit - text.data());
      const std::size_t start = at - anchor_;
      if (start + pattern_.size() <= text.size() && text.compare(start, pattern_.size(), pattern_) == 0) return start;
      from = at + 1;
    }
    return std::string_view::npos;
  }

 private:
  std::string pattern_;
  std::size_t anchor_ = 0;
};

}  // namespace

std::string ReplaceNameInLine(std::string_view line_in, std::string_view old_name, std::string_view new_name) {
  const std::string pattern = std::string(old_name) + " ";
  const long long a = static_cast<long long>(old_name.size());
  const long long b = static_cast<long long>(new_name.size());
  std::string line(line_in);

  const long long p = FindAtNameBoundary(line, pattern);
  if (p == 0) return line;
  if (p != kNameColumn) {
    textlog::Delete(line, p, a);
    textlog::Insert(line, new_name, p);
  }
  if (FindAtNameBoundary(line, pattern) != kNameColumn) return line;

  textlog::Delete(line, kNameColumn, a);
  textlog::Insert(line, new_name, kNameColumn);
  if (b > a && b <= kColumnWidth) {
    for (long long k = 0; k < b - a; ++k) textlog::Delete(line, kSurplusAt, 1);
  } else if (b > a) {
    // A name wider than the column: the surplus comes out of the filler
    // spaces behind the name's own space, as far as there are any.
    const long long filler = kNameColumn + b + 1;
    for (long long k = 0; k < b - a && textlog::Sub(line, filler, 1) == " "; ++k) textlog::Delete(line, filler, 1);
  } else if (b < a) {
    for (long long k = 0; k < a - b; ++k) textlog::Insert(line, " ", b + 9);
  }
  return line;
}

bool CheckReplaceHandleName(const ReplaceRequest& request, MessageSink& sink) {
  if (!request.old_name || !textlog::HandleNameIsValid(*request.old_name)) sink.Show("ＨＮに誤りがあります");
  if (!request.new_name || !textlog::HandleNameIsValid(*request.new_name)) sink.Show("ＨＮに誤りがあります");
  // The rules only warn; but a name CP932 cannot hold cannot stand in a log,
  // and writing it is impossible.
  return request.old_name && request.new_name;
}

bool ReplaceHandleName(const std::optional<std::string>& old_name, const std::optional<std::string>& new_name,
                       const std::string& input_path, const std::string& output_path, MessageSink& sink,
                       Progress* progress) {
  const ReplaceRequest request{old_name, new_name, input_path, output_path};
  if (!CheckReplaceHandleName(request, sink)) return false;
  RunReplaceHandleName(request, sink, progress);
  return true;
}

void RunReplaceHandleName(const ReplaceRequest& request, MessageSink& sink, Progress* progress) {
  const std::string& old_name = *request.old_name;
  const std::string& new_name = *request.new_name;
  // One pass: the lines between occurrences of the pattern are copied as
  // they stand; each line holding it is edited. The output replaces its path
  // only at the end, so it may be the input itself.
  textlog::TextWindow input(textlog::PathInUse(request.input_path, textlog::PathUse::kRead));
  textlog::ProgressMeter meter(progress);
  input.ReportTo(&meter);
  textlog::AtomicFile output(textlog::PathInUse(request.output_path, textlog::PathUse::kWrite));
  output.ReportTo(&meter);
  textlog::RangeWriter writer(output);
  const std::string pattern = old_name + " ";
  const PatternSearch search(pattern, input.View(input.Start(), input.Limit()));
  textlog::Pos written = 0;  // lines before this are with the writer
  textlog::Pos from = 0;     // where to look for the pattern next
  textlog::Pos looked = 0;   // no line break after `written` before this
  for (;;) {
    const std::size_t hit = search.In(input.View(from, input.Limit()));
    if (hit == std::string_view::npos) {
      if (input.Complete()) break;
      // The finished lines cannot hold an occurrence: pass them on.
      const textlog::Pos cut = textlog::LastLineStart(input, written, looked);
      writer.Add(input, written, cut);
      writer.Flush();
      written = cut;
      looked = input.Limit() > 0 ? input.Limit() - 1 : 0;
      from = std::max(written, input.Limit() >= pattern.size() ? input.Limit() - pattern.size() + 1 : 0);
      input.Extend(written);
      continue;
    }
    const textlog::Pos at = from + hit;
    const textlog::Pos line_begin = textlog::LineStart(input, written, at);
    writer.Add(input, written, line_begin);
    const textlog::Pos line_end = textlog::FindBreak(input, at, writer.KeepFrom(input, line_begin));
    writer.Flush();
    output.WriteLine(ReplaceNameInLine(input.View(line_begin, line_end), old_name, new_name));
    written = from = looked = textlog::AfterBreak(input, line_end, line_begin);
    if (line_end >= input.Limit()) break;
  }
  textlog::CopyRest(input, written, writer);
  writer.Flush();
  input.Close();  // the output may replace it, if it is still as read
  output.ReplaceOnlyIfUnchanged(input);
  output.Commit();
  sink.Show("HN 置換終了");
}

}  // namespace pokunari
