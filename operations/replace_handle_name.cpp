#include "operations/replace_handle_name.h"

#include "textlog/atomic_file.h"
#include "textlog/handle_name.h"
#include "textlog/line_reader.h"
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

bool ReplaceHandleName(const std::optional<std::string>& old_name, const std::optional<std::string>& new_name,
                       const std::string& input_path, const std::string& output_path, MessageSink& sink) {
  if (!old_name || !textlog::HandleNameIsValid(*old_name)) sink.Show("ＨＮに誤りがあります");
  if (!new_name || !textlog::HandleNameIsValid(*new_name)) sink.Show("ＨＮに誤りがあります");
  // The rules only warn; but a name CP932 cannot hold cannot stand in a log,
  // and writing it is impossible.
  if (!old_name || !new_name) return false;

  // Streamed line by line; the output replaces its path only at the end, so
  // it may be the input itself.
  textlog::LineReader input(input_path);
  textlog::AtomicFile output(output_path);
  const std::string pattern = *old_name + " ";
  std::string_view line;
  while (input.Next(line)) {
    if (line.find(pattern) == std::string_view::npos) {
      output.WriteLine(line);  // most lines: nothing to replace
    } else {
      output.WriteLine(ReplaceNameInLine(line, *old_name, *new_name));
    }
  }
  output.Commit();
  sink.Show("HN 置換終了");
  return true;
}

}  // namespace pokunari
