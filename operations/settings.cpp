#include "operations/settings.h"

#include "textlog/cp932.h"
#include "textlog/file_system.h"
#include "textlog/line_list.h"

namespace pokunari {

using textlog::DateTime;

SplitPageFields DefaultSplitPageFields() {
  SplitPageFields fields;
  fields.input_path = kOriginalLogPath;
  fields.output_path = kOriginalOutputPath;
  fields.period_start = textlog::EncodeDate(2001, 6, 14) + textlog::EncodeTime(17, 19, 4);
  fields.period_end = textlog::EncodeDate(2001, 6, 14) + textlog::EncodeTime(17, 19, 17);
  fields.names.fill("/未使用");
  return fields;
}

namespace {

// The day a date text names, as a picker takes it: through DateText and back.
DateTime DayOf(std::string_view text) {
  return textlog::ParseDateTime(textlog::DateText(textlog::ParseDateTime(text)));
}

}  // namespace

void LoadSettings(const std::string& path, SplitPageFields& fields, DateTime now) {
  if (!textlog::FileExists(path)) return;
  const textlog::LineList lines = textlog::LoadLines(path);
  const auto text = [&lines](long long i) { return textlog::Cp932ToUtf8(lines.At(i)); };
  fields.input_path = text(0);
  fields.output_path = text(1);
  fields.period_start = textlog::WithTimeOfDay(DayOf(lines.At(2)), fields.period_start);
  fields.period_end = textlog::WithTimeOfDay(DayOf(textlog::DateText(now)), fields.period_end);
  for (int i = 0; i < 7; ++i) fields.names[static_cast<std::size_t>(i)] = text(3 + i);
  fields.names[7] = text(lines.Count() > 10 ? 10 : 9);
}

void SaveSettings(const std::string& path, const SplitPageFields& fields) {
  textlog::LineList lines;
  // A text CP932 cannot hold keeps a "?" in its place.
  lines.Append(textlog::Utf8ToCp932Lossy(fields.input_path));
  lines.Append(textlog::Utf8ToCp932Lossy(fields.output_path));
  lines.Append(textlog::DateText(fields.period_start));
  for (const std::string& name : fields.names) lines.Append(textlog::Utf8ToCp932Lossy(name));
  textlog::SaveLines(lines, path);
}

}  // namespace pokunari
