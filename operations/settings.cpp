#include "operations/settings.h"

#include "textlog/cp932.h"
#include "textlog/file_system.h"
#include "textlog/line_list.h"

namespace pokunari {

using textlog::DateTime;

SplitPageFields DefaultSplitPageFields() {
  SplitPageFields fields;
  fields.input_path = textlog::Cp932Literal("c:\\Program Files\\MjTonpu\\mjscore.txt");
  fields.output_path = textlog::Cp932Literal("c:\\WINDOWS\\ﾃﾞｽｸﾄｯﾌﾟ\\pokunari.txt");
  fields.period_start = textlog::EncodeDate(2001, 6, 14) + textlog::EncodeTime(17, 19, 4);
  fields.period_end = textlog::EncodeDate(2001, 6, 14) + textlog::EncodeTime(17, 19, 17);
  fields.names.fill(UnusedNameText());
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
  fields.input_path = lines.At(0);
  fields.output_path = lines.At(1);
  fields.period_start = textlog::WithTimeOfDay(DayOf(lines.At(2)), fields.period_start);
  fields.period_end = textlog::WithTimeOfDay(DayOf(textlog::DateText(now)), fields.period_end);
  for (int i = 0; i < 7; ++i) fields.names[static_cast<std::size_t>(i)] = lines.At(3 + i);
  fields.names[7] = lines.At(lines.Count() > 10 ? 10 : 9);
}

void SaveSettings(const std::string& path, const SplitPageFields& fields) {
  textlog::LineList lines;
  lines.Append(fields.input_path);
  lines.Append(fields.output_path);
  lines.Append(textlog::DateText(fields.period_start));
  for (const std::string& name : fields.names) lines.Append(name);
  textlog::SaveLines(lines, path);
}

}  // namespace pokunari
