#include "operations/merge.h"

#include "textlog/cp932.h"
#include "textlog/date_time.h"
#include "textlog/line_list.h"
#include "textlog/score_log.h"
#include "textlog/start_time.h"

namespace pokunari {

using textlog::DateTime;
using textlog::LineList;

bool CheckOrder(const std::string& path, MessageSink& sink) {
  const LineList log = textlog::LoadLines(path);
  const std::size_t n = log.Count();
  // The previous game's start, already converted: a conversion failure
  // always names the current game's text.
  DateTime previous = textlog::ParseDateTime("1995/12/12 12:12:00");
  bool offended = false;
  std::size_t i = textlog::SkipToMarker(log, 0);  // fails on a log without a marker line
  while (i < n) {
    const std::string current = textlog::GameStartTimeText(log[i]);
    const DateTime value = textlog::ParseDateTime(current);
    if (value < previous) {
      offended = true;
      sink.Show("正規順にならんでません。" + textlog::Cp932ToUtf8(current) + "の日時があやしいです。");
    }
    previous = value;
    i = textlog::CollectBlock(log, i).Last();
  }
  sink.Show(offended ? "だめっぽい" : "正規順に並んでます。OKです。");
  return !offended;
}

void MergeScoreLogs(const std::string& path_a, const std::string& path_b, const std::string& output_path,
                    MessageSink& sink) {
  const LineList a_log = textlog::LoadLines(path_a);
  const LineList b_log = textlog::LoadLines(path_b);
  const std::size_t na = a_log.Count(), nb = b_log.Count();
  LineList output;
  std::size_t a = 0, b = 0;
  while (a < na && b < nb) {
    // In the first turn these pass over each log's preamble; afterwards both
    // indices already stand on a marker line.
    a = textlog::SkipToMarker(a_log, a);
    b = textlog::SkipToMarker(b_log, b);
    // The first log's text is built first, the second log's converted first,
    // which decides which failure is reported when both are bad.
    const std::string ta = textlog::GameStartTimeText(a_log[a]);
    const std::string tb = textlog::GameStartTimeText(b_log[b]);
    const DateTime vb = textlog::ParseDateTime(tb);
    const DateTime va = textlog::ParseDateTime(ta);
    if (va > vb) {
      const std::size_t end = textlog::CollectBlock(b_log, b).Last();
      output.AppendFrom(b_log, b, end);
      b = end;
    } else {
      // Earlier, or a tie: the first log's game is written; on a tie the
      // second log's game is passed over.
      const std::size_t end = textlog::CollectBlock(a_log, a).Last();
      output.AppendFrom(a_log, a, end);
      a = end;
      if (va == vb) b = textlog::CollectBlock(b_log, b).Last();
    }
  }
  // Leftovers are copied as they stand, headers unread.
  if (a == na && b < nb) output.AppendFrom(b_log, b, nb);
  if (b == nb && a < na) output.AppendFrom(a_log, a, na);
  textlog::SaveLines(output, output_path);
  sink.Show("ソート終了");
}

}  // namespace pokunari
