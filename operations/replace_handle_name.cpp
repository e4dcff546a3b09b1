#include "operations/replace_handle_name.h"

#include "files/atomic_file.h"
#include "files/file_system.h"
#include "operations/read_report.h"
#include "textlog/handle_name.h"
#include "textlog/log_scan.h"
#include "textlog/score_log.h"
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

bool CheckReplaceHandleName(const ReplaceRequest& request, MessageSink& sink) {
  // An empty old name would find the space after the first name of nearly
  // every line and put the new name in front of it.
  if (request.old_name && request.old_name->empty() && !(request.new_name && request.new_name->empty())) {
    sink.Show("置換前のＨＮを入れてください");
    return false;
  }
  if (!request.old_name || !textlog::HandleNameIsValid(*request.old_name)) sink.Show("ＨＮに誤りがあります");
  // A line break in the new name would cut every renamed line in two.
  const bool new_breaks = request.new_name && request.new_name->find_first_of("\r\n") != std::string::npos;
  if (!request.new_name || new_breaks || !textlog::HandleNameIsValid(*request.new_name)) sink.Show("ＨＮに誤りがあります");
  // The rules only warn; but a name CP932 cannot hold cannot stand in a log,
  // and writing it is impossible, as is writing one that breaks lines.
  return request.old_name && request.new_name && !new_breaks;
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
  // One pass: each line holding the old name followed by a space is edited,
  // the others are copied as they stand. The output replaces its path
  // only at the end, so it may be the input itself.
  textlog::ProgressMeter meter(progress);
  textlog::TextWindow input(textlog::PathInUse(request.input_path, textlog::PathUse::kRead), &meter,
                            textlog::EndsInOpenGame);
  input.ReportTo(&meter);
  textlog::AtomicFile output(textlog::PathInUse(request.output_path, textlog::PathUse::kWrite));
  output.ReportTo(&meter);
  output.MayReplace(input);
  textlog::RangeWriter writer(output);
  textlog::CopyEditingLines(input, writer, old_name + " ", [&](std::string_view line) {
    return ReplaceNameInLine(line, old_name, new_name);
  });
  writer.Flush();
  input.Close();  // the output may replace it, if it is still as read
  output.ReplaceOnlyIfUnchanged(input);
  output.Commit();
  sink.Show("HN 置換終了");
  ReportTextCutAtNul(input, sink);
}

}  // namespace pokunari
