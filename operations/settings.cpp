/*
 * Keeps the split page's fields between runs as plain lines whose position alone gives their
 * meaning, so saving and loading must agree on every index. Saving tries CP932 first and falls
 * back to UTF-8 behind a byte-order mark; loading looks for that mark to choose the decoding.
 * Times of day are not stored, so loading needs fields already filled, as the defaults do.
 */
#include "operations/settings.h"

#include "files/atomic_file.h"
#include "files/failure.h"
#include "files/file_system.h"
#include "textlog/cp932.h"
#include "textlog/line_list.h"

#include <optional>
#include <string_view>
#include <vector>

namespace pokunari {

using textlog::DateTime;

SplitPageFields DefaultSplitPageFields() {
  SplitPageFields fields;
  fields.input_path = kOriginalLogPath;
  fields.output_path = kOriginalOutputPath;
  fields.period_start = textlog::EncodeDate(2001, 6, 14) + textlog::EncodeTime(17, 19, 4);
  fields.period_end = textlog::EncodeDate(2001, 6, 14) + textlog::EncodeTime(17, 19, 17);
  fields.names.fill("/未使用");
  fields.keyword = std::string();
  return fields;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kContained = "含まれる";
constexpr std::string_view kLacking = "含まれない";

// The day a date text names, as a picker takes it: through DateText and back.
DateTime DayOf(std::string_view text) {
  // The round trip drops any time of day in the text; WithTimeOfDay then supplies the one the
  // field already holds.
  return textlog::ParseDateTime(textlog::DateText(textlog::ParseDateTime(text)));
}

}  // namespace

void LoadSettings(const std::string& path, SplitPageFields& fields, DateTime now) {
  if (!textlog::FileExists(path)) return;
  const textlog::LineList lines = textlog::LoadLines(path);
  const bool utf8 = lines.Count() > 0 && lines[0].starts_with(kByteOrderMark);
  const auto text = [&lines, utf8](long long i) -> std::string {
    std::string_view line = lines.At(i);
    if (!utf8) return textlog::Cp932ToUtf8(line);
    if (i == 0) line.remove_prefix(kByteOrderMark.size());
    return textlog::ShowableUtf8(line);
  };
  fields.input_path = text(0);
  fields.output_path = text(1);
  fields.period_start = textlog::WithTimeOfDay(DayOf(lines.At(2)), fields.period_start);
  fields.period_end = textlog::WithTimeOfDay(DayOf(textlog::DateText(now)), fields.period_end);
  for (int i = 0; i < 7; ++i) fields.names[static_cast<std::size_t>(i)] = text(3 + i);
  fields.names[7] = text(lines.Count() > 10 ? 10 : 9);
  // In a shorter file both keyword fields keep the values they came with.
  if (lines.Count() > 12) {
    fields.keyword = text(11);
    fields.keyword_contained = text(12) == kContained;
  }
}

void SaveSettings(const std::string& path, const SplitPageFields& fields) {
  std::vector<std::string> texts{fields.input_path, fields.output_path,
                                 textlog::Cp932ToUtf8(textlog::DateText(fields.period_start))};
  texts.insert(texts.end(), fields.names.begin(), fields.names.end());
  texts.push_back(fields.keyword);
  texts.emplace_back(fields.keyword_contained ? kContained : kLacking);

  textlog::LineList lines;
  for (const std::string& text : texts) {
    const std::optional<std::string> cp932 = textlog::Utf8ToCp932(text);
    // Stopping early leaves fewer lines than texts, which is the signal tested below.
    if (!cp932) break;
    lines.Append(*cp932);
  }
  if (lines.Count() < texts.size()) {
    // A text CP932 cannot hold: the whole file in UTF-8.
    texts[0].insert(0, kByteOrderMark);
    // Lines already converted are CP932 and must not mix with UTF-8 ones.
    lines.Clear();
    for (const std::string& text : texts) lines.Append(text);
  }
  // The program's own file, rewritten at every split: the one it replaces is
  // removed, not put in the trash, which would fill with copies of it.
  textlog::AtomicFile file(path);
  file.ReplaceWithoutTrash();
  for (std::string_view line : lines.Lines()) file.WriteLine(line);
  file.Commit();
}

}  // namespace pokunari
