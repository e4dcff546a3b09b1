#include "operations/sort.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include "files/atomic_file.h"
#include "files/failure.h"
#include "files/file_system.h"
#include "operations/read_report.h"
#include "textlog/date_time.h"
#include "textlog/format_failure.h"
#include "textlog/game_reader.h"
#include "textlog/log_scan.h"
#include "textlog/score_log.h"
#include "textlog/start_time.h"

namespace pokunari {
namespace {

using textlog::DateTime;
using textlog::Pos;

// Every game's start and where its bytes begin, in the order the games
// stand in the log; a game ends where the next begins, the last at the end
// of the text. Deques grow a block at a time, never copying what they hold,
// so the index never needs twice its size.
struct GameIndex {
  std::deque<DateTime> start;
  std::deque<Pos> at;
  Pos text_end = 0;
  Pos End(std::size_t game) const { return game + 1 < at.size() ? at[game + 1] : text_end; }
};

// Copies ranges of the log's text to the output, a range that continues the
// one before joined to it. Most ranges follow the one before in the log, a
// game moved aside apart: a long range the system copies from the file
// where it can (AtomicFile::Copy); others are read a large piece at a time
// (a moved game's bytes read along and passed over), and a range visited on
// the way to going back is read alone, straight into the output's buffer.
class RangeCopy {
 public:
  RangeCopy(textlog::TextWindow& log, Pos text_end, textlog::AtomicFile& out, textlog::ProgressMeter& meter)
      : log_(log), text_end_(text_end), out_(out), meter_(meter) {}
  void Add(Pos begin, Pos end) {
    if (begin != end_) Flush(begin);
    if (begin_ == end_) begin_ = begin;
    end_ = end;
  }
  // The pending range; `next` begins the range after it.
  void Flush(Pos next) {
    if (begin_ == end_) return;
    meter_.Read(end_ - begin_);
    // A run the system copies from the file itself.
    if (out_.Copy(log_, begin_, end_)) {
      begin_ = end_ = 0;
      return;
    }
    const bool in_piece = begin_ >= at_ && end_ <= at_ + held_;
    if (!in_piece && next < begin_) {
      // Read alone: the copy goes back to where it was after it.
      while (begin_ < end_) {
        const std::span<char> room = out_.Room();
        const std::size_t n = static_cast<std::size_t>(std::min<Pos>(end_ - begin_, room.size()));
        log_.ReadAgain(begin_, room.data(), n);
        out_.Filled(n);
        begin_ += n;
      }
    }
    while (begin_ < end_) {
      if (begin_ < at_ || begin_ >= at_ + held_) {
        at_ = begin_;
        held_ = static_cast<std::size_t>(std::min<Pos>(kPiece, text_end_ - at_));
        // (Made when first needed, no larger than the text.)
        if (!piece_) piece_.reset(new char[static_cast<std::size_t>(std::min<Pos>(kPiece, text_end_))]);
        log_.ReadAgain(at_, piece_.get(), held_);
      }
      const Pos to = std::min<Pos>(end_, at_ + held_);
      out_.Write(std::string_view(piece_.get() + (begin_ - at_), static_cast<std::size_t>(to - begin_)));
      begin_ = to;
    }
    begin_ = end_ = 0;
  }

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  textlog::TextWindow& log_;
  const Pos text_end_;
  textlog::AtomicFile& out_;
  textlog::ProgressMeter& meter_;
  std::unique_ptr<char[]> piece_;  // the text's bytes [at_, at_ + held_)
  Pos at_ = 0;
  std::size_t held_ = 0;
  Pos begin_ = 0;
  Pos end_ = 0;
};

}  // namespace

std::string SortedName(const std::string& log) {
  const std::string folder(textlog::FolderPart(log));
  std::string name = log.substr(folder.size());
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return folder + name + "_sorted.txt";
}

SortOutcome RunSort(const SortRequest& request, MessageSink& sink, Progress* progress) {
  const std::string in = textlog::PathInUse(request.input_path, textlog::PathUse::kRead);
  textlog::TextWindow log(in, nullptr, textlog::EndsInOpenGame);
  textlog::ProgressMeter meter(progress);
  log.ReportTo(&meter);

  // First pass: each game's start, read as the order check reads it (its
  // failures are the check's), and where it begins.
  GameIndex index;
  textlog::GameReader games(log, textlog::MarkerTest::kAnywhereInLine);
  textlog::ReadingLiveLogs({&log}, [&] {
    if (games.Empty()) textlog::ThrowIndexOutOfRange(0);
    if (!games.Next()) textlog::ThrowIndexOutOfRange(textlog::CountLines(in));
    do {
      index.start.push_back(textlog::ParseDateTime(textlog::GameStartTimeText(games.Header())));
      index.at.push_back(games.At());
    } while (games.Next());
    while (log.Extend(log.Limit())) {
    }
  });
  index.text_end = log.Limit();
  const std::size_t n = index.at.size();
  if (n > UINT32_MAX) throw std::length_error("too many games");

  // Games of one minute keep their order: ties go by place in the log.
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const DateTime sa = index.start[a], sb = index.start[b];
    return sa < sb || (sa == sb && a < b);
  });

  // Second pass: the lines before the first game, then each game's bytes
  // as they stand, read again from the file.
  meter.Join(index.text_end, 0);
  textlog::AtomicFile output(textlog::PathInUse(request.output_path, textlog::PathUse::kWrite));
  output.ReportTo(&meter);
  textlog::ReadingLiveLogs({&log}, [&] {
    char last = '\n';
    if (index.text_end > 0) log.ReadAgain(index.text_end - 1, &last, 1);
    const bool last_line_ends = last == '\r' || last == '\n';
    RangeCopy copy(log, index.text_end, output, meter);
    copy.Add(0, index.at[0]);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t game = order[k];
      copy.Add(index.at[game], index.End(game));
      // The log's last line, without a line break, now has a game after it.
      if (game + 1 == n && k + 1 < n && !last_line_ends) {
        copy.Flush(index.at[order[k + 1]]);
        output.Write("\r\n");
      }
    }
    copy.Flush(index.text_end);
  });
  SortOutcome outcome;
  outcome.games = static_cast<long long>(n);
  log.Close();  // the output may replace it, if it is still as read
  output.ReplaceOnlyIfUnchanged(log);
  output.Commit();
  sink.Show("並べ替えました（" + std::to_string(n) + " 試合）");
  ReportTextCutAtNul(log, sink);
  return outcome;
}

}  // namespace pokunari
