#include "operations/merge.h"

#include "textlog/atomic_file.h"
#include "textlog/cp932.h"
#include "textlog/date_time.h"
#include "textlog/failure.h"
#include "textlog/line_reader.h"
#include "textlog/score_log.h"
#include "textlog/start_time.h"

namespace pokunari {

using textlog::DateTime;
using textlog::LineReader;

namespace {

// A log read game by game: `line` is the current line, `more` says whether
// there is one.
struct GameStream {
  explicit GameStream(const std::string& path) : reader(path) { more = reader.Next(line); }

  // Skip to a marker. There is no end test: running out of lines fails,
  // naming the log's line count.
  void SkipToMarker() {
    while (!textlog::IsMarkerLine(line)) {
      more = reader.Next(line);
      if (!more) textlog::ThrowIndexOutOfRange(reader.Count());
    }
  }

  // Writes (or, with no output, passes over) the current game: its marker
  // line and the lines up to the next marker line or the end.
  void TakeGame(textlog::AtomicFile* output) {
    if (output) output->WriteLine(line);
    while ((more = reader.Next(line)) && !textlog::IsMarkerLine(line)) {
      if (output) output->WriteLine(line);
    }
  }

  // Writes the current line and every line after it, as they stand.
  void TakeRest(textlog::AtomicFile& output) {
    while (more) {
      output.WriteLine(line);
      more = reader.Next(line);
    }
  }

  LineReader reader;
  std::string_view line;
  bool more = false;
};

}  // namespace

bool CheckOrder(const std::string& path, MessageSink& sink) {
  LineReader log(path);
  // The previous game's start, already converted: a conversion failure
  // always names the current game's text.
  DateTime previous = textlog::ParseDateTime("1995/12/12 12:12:00");
  bool offended = false;
  std::string_view line;
  if (!log.Next(line)) textlog::ThrowIndexOutOfRange(0);
  while (!textlog::IsMarkerLine(line)) {  // the preamble is not examined
    if (!log.Next(line)) textlog::ThrowIndexOutOfRange(log.Count());
  }
  do {
    if (!textlog::IsMarkerLine(line)) continue;
    const std::string current = textlog::GameStartTimeText(line);
    const DateTime value = textlog::ParseDateTime(current);
    if (value < previous) {
      offended = true;
      sink.Show("正規順にならんでません。" + textlog::Cp932ToUtf8(current) + "の日時があやしいです。");
    }
    previous = value;
  } while (log.Next(line));
  sink.Show(offended ? "だめっぽい" : "正規順に並んでます。OKです。");
  return !offended;
}

void MergeScoreLogs(const std::string& path_a, const std::string& path_b, const std::string& output_path,
                    MessageSink& sink) {
  // Both logs are open before anything is written, and the output replaces
  // its path only at the end: it may be one of the inputs.
  GameStream a(path_a);
  GameStream b(path_b);
  textlog::AtomicFile output(output_path);

  if (a.more && b.more) {
    // In the first turn the skips pass over each log's preamble; afterwards
    // both logs already stand on a marker line.
    a.SkipToMarker();
    b.SkipToMarker();
    while (a.more && b.more) {
      // The first log's text is built first, the second log's converted
      // first, which decides which failure is reported when both are bad.
      const std::string ta = textlog::GameStartTimeText(a.line);
      const std::string tb = textlog::GameStartTimeText(b.line);
      const DateTime vb = textlog::ParseDateTime(tb);
      const DateTime va = textlog::ParseDateTime(ta);
      if (va > vb) {
        b.TakeGame(&output);
      } else {
        // Earlier, or a tie: the first log's game is written; on a tie the
        // second log's game is passed over.
        a.TakeGame(&output);
        if (va == vb) b.TakeGame(nullptr);
      }
    }
  }
  // Leftovers (or a whole log when the other holds no lines) are copied as
  // they stand, headers unread.
  a.TakeRest(output);
  b.TakeRest(output);
  output.Commit();
  sink.Show("ソート終了");
}

}  // namespace pokunari
