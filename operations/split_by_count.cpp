#include "operations/split_by_count.h"

#include <memory>

#include "textlog/atomic_file.h"
#include "textlog/failure.h"
#include "textlog/log_scan.h"
#include "textlog/score_log.h"
#include "textlog/text.h"

namespace pokunari {

using textlog::Pos;

long long CountGames(const std::string& input_path, long long enough, Progress* progress) {
  textlog::TextWindow log(input_path);
  textlog::ProgressMeter meter(progress);
  log.ReportTo(&meter);
  long long games = 0;
  for (Pos from = 0; games != enough;) {
    const Pos at = textlog::FindMarkerLine(log, from, textlog::kKeepNothing, true);
    if (at >= log.Limit()) return games;
    ++games;
    from = at + textlog::kBlockMarker.size();
  }
  return games;
}

bool SplitByCount(const std::string& count_text, const std::string& per_file_text, const std::string& output_path,
                  const std::string& input_path, MessageSink& sink, Progress* progress) {
  const long long games = textlog::ToInteger(count_text);
  const long long per_file = textlog::ToInteger(per_file_text);
  const long long length = static_cast<long long>(output_path.size());
  // Both gates are tested; when both refuse, both messages are shown.
  if (games < 1) sink.Show("0試合です。試合数をチェックしてください。");
  if (per_file < 10) sink.Show("１つのファイルに保存する試合数は最低10試合です。");
  if (games < 1 || per_file < 10) return false;
  if (textlog::Sub(output_path, length - 3, 4) != ".txt") return false;
  const std::string base(textlog::Sub(output_path, 1, length - 4));

  textlog::TextWindow log(input_path);
  textlog::ProgressMeter meter(progress);
  log.ReportTo(&meter);
  if (textlog::AtTextEnd(log, 0, 0)) textlog::ThrowIndexOutOfRange(0);  // no line to read

  // Pieces are written one after the other while the log is read. A piece
  // ends before the (N+1)-th marker line counted from its first line, or at
  // the end of the log; the end test comes first, so a marker line that is
  // the log's last line stays in the piece it would have begun.
  //
  // Finished pieces are put in place a batch at a time (flushed to disk
  // together, each renamed after its bytes are on disk). The batch is put in
  // place before anything else can fail or be reported, so pieces are saved,
  // and failures come, in the same order as if each piece were saved before
  // reading on.
  long long piece = 1;
  textlog::SaveBatch saved;
  auto output = std::make_unique<textlog::AtomicFile>(base + "1.txt");
  auto writer = std::make_unique<textlog::RangeWriter>(*output);
  Pos piece_begin = 0;
  const auto finish_piece = [&](Pos end) {
    writer->Flush();
    output->StartCommit(textlog::AtomicFile::Flush::kLater);
    saved.Add(std::move(output), static_cast<std::size_t>(end - piece_begin));
    piece_begin = end;
  };
  try {
    Pos written = 0;  // the piece's lines before this are with the writer
    Pos looked = 0;   // no line break after `written` before this
    // Long stretches without a game go out as the log is read.
    const auto pass_on = [&](Pos limit) {
      const Pos cut = textlog::LastLineStart(log, written, looked);
      writer->Add(log, written, cut);
      writer->Flush();
      written = cut;
      looked = limit;
      return written;
    };
    long long markers = 0;
    for (Pos from = 0;;) {
      const Pos at = textlog::FindMarkerLine(log, from, writer->KeepFrom(log, written), true, pass_on);
      if (at >= log.Limit()) break;
      if (++markers > per_file) {
        const Pos keep = writer->KeepFrom(log, written);
        const Pos next = textlog::AfterBreak(log, textlog::FindBreak(log, at, keep), keep);
        if (textlog::AtTextEnd(log, next, keep)) break;  // the last line: it stays
        writer->Add(log, written, at);
        finish_piece(at);
        ++piece;
        output = std::make_unique<textlog::AtomicFile>(base + textlog::NumberText(piece) + ".txt");
        writer = std::make_unique<textlog::RangeWriter>(*output);
        markers = 1;  // read and counted again as the new piece's first game
      } else {
        writer->Add(log, written, at);
      }
      written = looked = at;
      from = at + textlog::kBlockMarker.size();
    }
    textlog::CopyRest(log, written, *writer);
    finish_piece(log.Limit());
  } catch (...) {
    saved.Commit();  // its failure, if any, came first
    throw;
  }
  saved.Commit();
  sink.Show("分割が終了しました。");
  return true;
}

}  // namespace pokunari
