#include "operations/merge.h"

#include "textlog/atomic_file.h"
#include "textlog/cp932.h"
#include "textlog/date_time.h"
#include "textlog/failure.h"
#include "textlog/file_system.h"
#include "textlog/log_scan.h"
#include "textlog/score_log.h"
#include "textlog/start_time.h"

namespace pokunari {

using textlog::DateTime;
using textlog::Pos;
using textlog::TextWindow;

bool CheckOrder(const std::string& typed_path, MessageSink& sink, Progress* progress) {
  const std::string path = textlog::PathInUse(typed_path, textlog::PathUse::kRead);
  TextWindow log(path);
  textlog::ProgressMeter meter(progress);
  log.ReportTo(&meter);
  // The previous game's start, already converted: a conversion failure
  // always names the current game's text.
  DateTime previous = textlog::ParseDateTime("1995/12/12 12:12:00");
  bool offended = false;
  textlog::ReadingLiveLogs({&log}, [&] {
    if (textlog::AtTextEnd(log, 0, 0)) textlog::ThrowIndexOutOfRange(0);
    Pos at = textlog::FindMarkerLine(log, 0, textlog::kKeepNothing, false);  // the preamble is not examined
    if (at >= log.Limit()) textlog::ThrowIndexOutOfRange(textlog::CountLines(path));
    while (at < log.Limit()) {
      const Pos header_end = textlog::FindBreak(log, at, at);
      const std::string current = textlog::GameStartTimeText(log.View(at, header_end));
      const DateTime value = textlog::ParseDateTime(current);
      if (value < previous) {
        offended = true;
        sink.Show("正規順にならんでません。" + textlog::Cp932ToUtf8(current) + "の日時があやしいです。");
      }
      previous = value;
      const Pos next = textlog::AfterBreak(log, header_end, at);
      at = textlog::FindMarkerLine(log, next, textlog::kKeepNothing, false);
    }
  });
  sink.Show(offended ? "だめっぽい" : "正規順に並んでます。OKです。");
  return !offended;
}

namespace {

// A log read game by game; `at` is the current game's marker line.
struct GameSource {
  explicit GameSource(const std::string& path) : path(path), log(path) {}

  // Skip to a marker: running out of lines fails, naming the line count.
  void SkipToMarker() {
    at = textlog::FindMarkerLine(log, 0, textlog::kKeepNothing, false);
    if (at >= log.Limit()) textlog::ThrowIndexOutOfRange(textlog::CountLines(path));
  }
  bool More() const { return at < log.Limit(); }
  std::string StartTimeText(Pos keep) {
    return textlog::GameStartTimeText(log.View(at, textlog::FindBreak(log, at, keep)));
  }
  // Writes the current game, or passes over it.
  void TakeGame(textlog::RangeWriter& writer, bool write) {
    const textlog::BlockSpan block = textlog::ReadBlock(log, at, writer.KeepFrom(log, at));
    if (write) writer.Add(log, block.begin, block.end);
    at = block.end;
  }

  std::string path;
  TextWindow log;
  Pos at = 0;
};

}  // namespace

void MergeScoreLogs(const std::string& path_a, const std::string& path_b, const std::string& output_path,
                    MessageSink& sink, Progress* progress) {
  // Both logs are open before anything is written, and the output replaces
  // its path only at the end: it may be one of the inputs.
  GameSource a(textlog::PathInUse(path_a, textlog::PathUse::kRead));
  GameSource b(textlog::PathInUse(path_b, textlog::PathUse::kRead));
  textlog::ProgressMeter meter(progress);
  a.log.ReportTo(&meter);
  b.log.ReportTo(&meter);
  textlog::AtomicFile output(textlog::PathInUse(output_path, textlog::PathUse::kWrite));
  output.ReportTo(&meter);
  textlog::RangeWriter writer(output);

  textlog::ReadingLiveLogs({&a.log, &b.log}, [&] {
    if (!textlog::AtTextEnd(a.log, 0, 0) && !textlog::AtTextEnd(b.log, 0, 0)) {
      // In the first turn the skips pass over each log's preamble; afterwards
      // both logs already stand on a marker line.
      a.SkipToMarker();
      b.SkipToMarker();
      while (a.More() && b.More()) {
        // The first log's text is built first, the second log's converted
        // first, which decides which failure is reported when both are bad.
        const std::string ta = a.StartTimeText(writer.KeepFrom(a.log, a.at));
        const std::string tb = b.StartTimeText(writer.KeepFrom(b.log, b.at));
        const DateTime vb = textlog::ParseDateTime(tb);
        const DateTime va = textlog::ParseDateTime(ta);
        if (va > vb) {
          b.TakeGame(writer, true);
        } else {
          // Earlier, or a tie: the first log's game is written; on a tie the
          // second log's game is passed over.
          a.TakeGame(writer, true);
          if (va == vb) b.TakeGame(writer, false);
        }
      }
    }
    // Leftovers (or a whole log when the other holds no lines) are copied as
    // they stand, headers unread.
    if (a.More()) textlog::CopyRest(a.log, a.at, writer);
    if (b.More()) textlog::CopyRest(b.log, b.at, writer);
    writer.Flush();
  });
  a.log.Close();  // the output may replace either, if it is still as read
  b.log.Close();
  output.ReplaceOnlyIfUnchanged(a.log);
  output.ReplaceOnlyIfUnchanged(b.log);
  output.Commit();
  sink.Show("ソート終了");
}

}  // namespace pokunari
