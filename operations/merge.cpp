#include "operations/merge.h"

#include "files/atomic_file.h"
#include "files/failure.h"
#include "files/file_system.h"
#include "operations/read_report.h"
#include "textlog/cp932.h"
#include "textlog/date_time.h"
#include "textlog/format_failure.h"
#include "textlog/game_reader.h"
#include "textlog/log_scan.h"
#include "textlog/score_log.h"
#include "textlog/start_time.h"

namespace pokunari {

using textlog::DateTime;
using textlog::TextWindow;

bool CheckOrder(const std::string& typed_path, MessageSink& sink, Progress* progress) {
  const std::string path = textlog::PathInUse(typed_path, textlog::PathUse::kRead);
  textlog::ProgressMeter meter(progress);
  TextWindow log(path, &meter);
  log.ReportTo(&meter);
  textlog::GameReader games(log, textlog::MarkerTest::kAnywhereInLine);
  // The previous game's start, already converted: a conversion failure
  // always names the current game's text.
  DateTime previous = textlog::ParseDateTime("1995/12/12 12:12:00");
  bool offended = false;
  textlog::ReadingLiveLogs({&log}, [&] {
    if (games.Empty()) textlog::ThrowIndexOutOfRange(0);
    // The lines before the first game are not examined.
    if (!games.Next()) textlog::ThrowIndexOutOfRange(textlog::CountLines(path));
    do {
      const std::string current = textlog::GameStartTimeText(games.Header());
      const DateTime value = textlog::ParseDateTime(current);
      if (value < previous) {
        offended = true;
        sink.Show("正規順にならんでません。" + textlog::Cp932ToUtf8(current) + "の日時があやしいです。");
      }
      previous = value;
    } while (games.Next());
  });
  sink.Show(offended ? "だめっぽい" : "正規順に並んでます。OKです。");
  ReportTextCutAtNul(log, sink);
  return !offended;
}

void MergeScoreLogs(const std::string& path_a, const std::string& path_b, const std::string& output_path,
                    MessageSink& sink, Progress* progress) {
  // Both logs are open before anything is written, and the output replaces
  // its path only at the end: it may be one of the inputs.
  const std::string in_a = textlog::PathInUse(path_a, textlog::PathUse::kRead);
  textlog::ProgressMeter meter(progress);
  TextWindow log_a(in_a, &meter, textlog::EndsInOpenGame);
  const std::string in_b = textlog::PathInUse(path_b, textlog::PathUse::kRead);
  TextWindow log_b(in_b, &meter, textlog::EndsInOpenGame);
  log_a.ReportTo(&meter);
  log_b.ReportTo(&meter);
  textlog::AtomicFile output(textlog::PathInUse(output_path, textlog::PathUse::kWrite));
  output.ReportTo(&meter);
  output.MayReplace(log_a);
  output.MayReplace(log_b);
  textlog::RangeWriter writer(output);
  textlog::GameReader a(log_a, textlog::MarkerTest::kAnywhereInLine, &writer);
  textlog::GameReader b(log_b, textlog::MarkerTest::kAnywhereInLine, &writer);

  textlog::ReadingLiveLogs({&log_a, &log_b}, [&] {
    if (!a.Empty() && !b.Empty()) {
      // Each log's lines before its first game are passed over; running out
      // of lines fails, naming the log's line count.
      if (!a.Next()) textlog::ThrowIndexOutOfRange(textlog::CountLines(in_a));
      if (!b.Next()) textlog::ThrowIndexOutOfRange(textlog::CountLines(in_b));
      bool more = true;
      while (more) {
        // The first log's text is built first, the second log's converted
        // first, which decides which failure is reported when both are bad.
        const std::string ta = textlog::GameStartTimeText(a.Header());
        const std::string tb = textlog::GameStartTimeText(b.Header());
        const DateTime vb = textlog::ParseDateTime(tb);
        const DateTime va = textlog::ParseDateTime(ta);
        if (va > vb) {
          b.Write();
          more = b.Next();
        } else {
          // Earlier, or a tie: the first log's game is written; on a tie the
          // second log's game is passed over.
          a.Write();
          more = a.Next();
          if (va == vb) more = b.Next() && more;
        }
      }
    }
    // Leftovers (or a whole log when the other holds no lines) are copied as
    // they stand, headers unread.
    a.WriteRest();
    b.WriteRest();
    writer.Flush();
  });
  log_a.Close();  // the output may replace either, if it is still as read
  log_b.Close();
  output.ReplaceOnlyIfUnchanged(log_a);
  output.ReplaceOnlyIfUnchanged(log_b);
  output.Commit();
  sink.Show("ソート終了");
  ReportTextCutAtNul(log_a, sink);
  ReportTextCutAtNul(log_b, sink);
}

}  // namespace pokunari
