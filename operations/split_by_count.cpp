#include "operations/split_by_count.h"

#include <algorithm>
#include <memory>

#include "files/failure.h"
#include "files/file_system.h"
#include "files/save_batch.h"
#include "operations/read_report.h"
#include "textlog/format_failure.h"
#include "textlog/game_reader.h"
#include "textlog/log_scan.h"
#include "textlog/score_log.h"
#include "textlog/text.h"

namespace pokunari {

using textlog::Pos;

long long CountGames(const std::string& input_path, long long enough, Progress* progress, MessageSink* sink) {
  textlog::ProgressMeter meter(progress);
  textlog::TextWindow log(textlog::PathInUse(input_path, textlog::PathUse::kRead), &meter);
  log.ReportTo(&meter);
  textlog::GameReader reader(log, textlog::MarkerTest::kAtLineStart);
  long long games = 0;
  while (games != enough && reader.Next()) ++games;
  if (sink && games != enough) ReportTextCutAtNul(log, *sink);
  return games;
}

namespace {

// ASCII letters compared without regard to case, as Windows (and some file
// systems on Linux) compare names.
bool SameLetters(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The smallest p >= 1 whose piece path, base + p + ".txt", names the input
// file itself, or 0. The names in the pieces' folder that look like a piece's
// name in any letter case are candidates, and the file is what decides: a
// hard or symbolic link to the input counts, as does a name the file system
// takes for the input's own in another case.
long long FirstPieceThatIsTheInput(const std::string& base, const std::string& input_path) {
  if (!textlog::FileExists(input_path)) return 0;
  const std::string folder(textlog::FolderPart(base));
  const std::string_view stem = std::string_view(base).substr(folder.size());
  long long first = 0;
  for (const std::string& name : textlog::FolderEntries(folder)) {
    if (name.size() <= stem.size() + 4) continue;
    const std::string_view view(name);
    const std::string_view digits = view.substr(stem.size(), name.size() - stem.size() - 4);
    if (!SameLetters(view.substr(0, stem.size()), stem) || !SameLetters(view.substr(view.size() - 4), ".txt") ||
        digits.size() > 15 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const long long p = std::stoll(std::string(digits));
    if ((first == 0 || p < first) && textlog::SameFile(base + std::string(digits) + ".txt", input_path)) first = p;
  }
  return first;
}

// How many pieces a split of the log writes: one per N games, begun or not;
// one fewer when the log's last line is a marker line that would begin a
// piece of its own (it stays in the piece before); one for lines without a
// game.
long long PieceCount(const std::string& input_path, long long per_file) {
  textlog::TextWindow log(input_path);
  textlog::GameReader reader(log, textlog::MarkerTest::kAtLineStart);
  long long games = 0;
  bool marker_is_last_line = false;
  while (reader.Next()) {
    ++games;
    marker_is_last_line = reader.OnLastLine();
  }
  if (games == 0) return 1;
  const long long pieces = (games + per_file - 1) / per_file;
  return marker_is_last_line && games > per_file && games % per_file == 1 ? pieces - 1 : pieces;
}

}  // namespace

SplitByCountRequest InUse(SplitByCountRequest request) {
  request.input_path = textlog::PathInUse(request.input_path, textlog::PathUse::kRead);
  // The pieces go where the first piece would be written as the mahjong
  // client sees it; an output path without ".txt" is refused as typed.
  std::string& output = request.output_path;
  if (textlog::HasExtension(output, ".txt")) {
    const std::string first = textlog::PathInUse(output.substr(0, output.size() - 4) + "1.txt", textlog::PathUse::kWrite);
    output = first.substr(0, first.size() - 5) + ".txt";
  }
  return request;
}

bool CheckSplitByCount(const SplitByCountRequest& request, MessageSink& sink) {
  const long long games = textlog::ToInteger(request.count_text);
  const long long per_file = textlog::ToInteger(request.per_file_text);
  // Both gates are tested; when both refuse, both messages are shown.
  if (games < 1) sink.Show("0試合です。試合数をチェックしてください。");
  if (per_file < 10) sink.Show("１つのファイルに保存する試合数は最低10試合です。");
  if (games < 1 || per_file < 10) return false;
  const std::string& output_path = request.output_path;
  const long long length = static_cast<long long>(output_path.size());
  if (!textlog::HasExtension(output_path, ".txt")) {
    sink.Show(kOutputNotTxt);
    return false;
  }
  // No piece may replace the log being cut. Only a log that one of the
  // pieces' names reaches is counted.
  const std::string base(textlog::Sub(output_path, 1, length - 4));
  const long long clash = FirstPieceThatIsTheInput(base, request.input_path);
  if (clash > 0 && clash <= PieceCount(request.input_path, per_file)) {
    sink.Show("mjscoreと保存先が同じです");
    return false;
  }
  return true;
}

bool SplitByCount(const std::string& count_text, const std::string& per_file_text, const std::string& output_path,
                  const std::string& input_path, MessageSink& sink, Progress* progress) {
  const SplitByCountRequest request = InUse({count_text, per_file_text, output_path, input_path});
  if (!CheckSplitByCount(request, sink)) return false;
  RunSplitByCount(request, sink, progress);
  return true;
}

void RunSplitByCount(const SplitByCountRequest& request, MessageSink& sink, Progress* progress) {
  const long long per_file = textlog::ToInteger(request.per_file_text);
  const std::string& output_path = request.output_path;
  const long long length = static_cast<long long>(output_path.size());
  const std::string base(textlog::Sub(output_path, 1, length - 4));
  const std::string& input_path = request.input_path;

  textlog::ProgressMeter meter(progress);
  textlog::TextWindow log(input_path, &meter, textlog::EndsInOpenGame);
  log.ReportTo(&meter);
  if (textlog::AtTextEnd(log, 0, 0)) textlog::ThrowIndexOutOfRange(0);  // no line to read

  // Pieces are written one after the other while the log is read. A piece
  // ends before the (N+1)-th marker line counted from its first line, or at
  // the end of the log; the end test comes first, so a marker line that is
  // the log's last line stays in the piece it would have begun.
  //
  // Finished pieces are put in place a batch at a time (flushed to disk
  // together, each renamed after its bytes are on disk), by a thread of the
  // batch's own while the next pieces are read and written. Everything
  // handed to it is in place (or has failed) before anything else is
  // reported, so pieces are saved, and failures come, in the same order as
  // if each piece were saved before reading on.
  // A log that grows while it is cut may need a piece more than the check
  // counted: no piece is ever made over the log itself.
  textlog::FileStamp input;
  const bool input_known = textlog::StampOfPath(input_path, &input);
  const auto new_piece = [&](long long number) {
    auto file = std::make_unique<textlog::AtomicFile>(base + textlog::NumberText(number) + ".txt");
    if (input_known && file->Replaces(input)) throw textlog::Failure("mjscoreと保存先が同じです");
    file->ReportTo(&meter);
    // A file a piece replaces goes to the trash like any other: it may be
    // an earlier piece, or another log that happens to have a piece's name
    // (a second PC's mjscore2.txt).
    return file;
  };
  long long piece = 1;
  textlog::SaveBatch saved;
  auto output = new_piece(1);
  textlog::RangeWriter writer(*output);
  textlog::GameReader games(log, textlog::MarkerTest::kAtLineStart, &writer);
  Pos piece_begin = 0;
  const auto finish_piece = [&] {
    writer.Flush();
    output->StartCommit(textlog::AtomicFile::Flush::kLater);
    saved.Add(std::move(output), static_cast<std::size_t>(games.At() - piece_begin));
    piece_begin = games.At();
  };
  try {
    long long games_in_piece = 0;
    games.Write();  // the lines before the first game open the first piece
    while (games.Next()) {
      // The (N+1)-th game of a piece opens the next one, unless its marker
      // line is the log's last line.
      if (++games_in_piece > per_file && !games.OnLastLine()) {
        finish_piece();
        output = new_piece(++piece);
        writer.SwitchTo(*output);
        games_in_piece = 1;
      }
      games.Write();
    }
    finish_piece();
  } catch (...) {
    saved.Commit();  // its failure, if any, came first
    throw;
  }
  saved.Commit();
  sink.Show("分割が終了しました。");
  ReportTextCutAtNul(log, sink);
}

}  // namespace pokunari
