#include "operations/split_by_count.h"

#include <memory>

#include "textlog/atomic_file.h"
#include "textlog/failure.h"
#include "textlog/line_reader.h"
#include "textlog/score_log.h"
#include "textlog/text.h"

namespace pokunari {

long long CountGames(const std::string& input_path) {
  textlog::LineReader log(input_path);
  long long games = 0;
  std::string_view line;
  while (log.Next(line)) games += textlog::BeginsWithMarker(line);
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

  textlog::LineReader log(input_path);
  std::string_view line;
  if (!log.Next(line)) textlog::ThrowIndexOutOfRange(0);  // no line to read

  // Pieces are written one after the other while the log is read. A piece
  // ends before the (N+1)-th marker line counted from its first line, or at
  // the end of the log; the end test comes first, so a marker line that is
  // the log's last line stays in the piece it would have begun.
  long long piece = 1;
  auto output = std::make_unique<textlog::AtomicFile>(base + "1.txt");
  long long markers = 0;
  for (;;) {
    if (textlog::BeginsWithMarker(line)) ++markers;
    if (markers > per_file) {
      const std::string marker(line);
      std::string_view next;
      if (!log.Next(next)) {
        output->WriteLine(marker);
        break;
      }
      output->Commit();
      ++piece;
      output = std::make_unique<textlog::AtomicFile>(base + textlog::NumberText(piece) + ".txt");
      output->WriteLine(marker);  // read and counted again as the new piece's first game
      markers = 1;
      line = next;
      continue;
    }
    output->WriteLine(line);
    if (!log.Next(line)) break;
  }
  output->Commit();
  sink.Show("分割が終了しました。");
  return true;
}

}  // namespace pokunari
