#include "operations/split_by_count.h"

#include "textlog/line_list.h"
#include "textlog/score_log.h"
#include "textlog/text.h"

namespace pokunari {

long long CountGames(const std::string& input_path) {
  const textlog::LineList log = textlog::LoadLines(input_path);
  long long games = 0;
  for (std::string_view line : log.Lines()) games += textlog::BeginsWithMarker(line);
  return games;
}

bool SplitByCount(const std::string& count_text, const std::string& per_file_text, const std::string& output_path,
                  const std::string& input_path, MessageSink& sink) {
  const long long games = textlog::ToInteger(count_text);
  const long long per_file = textlog::ToInteger(per_file_text);
  const long long length = static_cast<long long>(output_path.size());
  // Both gates are tested; when both refuse, both messages are shown.
  if (games < 1) sink.Show("0試合です。試合数をチェックしてください。");
  if (per_file < 10) sink.Show("１つのファイルに保存する試合数は最低10試合です。");
  if (games < 1 || per_file < 10) return false;
  if (textlog::Sub(output_path, length - 3, 4) != ".txt") return false;
  const std::string base(textlog::Sub(output_path, 1, length - 4));

  const textlog::LineList log = textlog::LoadLines(input_path);
  const std::size_t count = log.Count();
  std::size_t first = 0;  // the piece's first line
  std::size_t k = 0;      // the line cursor
  for (long long piece = 1;; ++piece) {
    // A piece ends before the (N+1)-th marker line counted from its first
    // line, or at the end of the list. The end test comes first: a marker
    // line that is the list's last line stays in the piece it ends.
    long long markers = 0;
    std::size_t end;
    for (;;) {
      if (textlog::BeginsWithMarker(log.At(static_cast<long long>(k)))) ++markers;
      ++k;
      if (k == count) {
        end = count;
        break;
      }
      if (markers > per_file) {
        end = k - 1;
        break;
      }
    }
    textlog::SaveLineRange(log, first, end, base + textlog::NumberText(piece) + ".txt");
    if (end == count) break;
    first = k = end;
  }
  sink.Show("分割が終了しました。");
  return true;
}

}  // namespace pokunari
