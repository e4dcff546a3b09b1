#include "textlog/game_reader.h"

#include <cassert>

#include "textlog/score_log.h"

namespace textlog {

GameReader::GameReader(TextWindow& log, MarkerTest test, RangeWriter* out) : log_(log), test_(test), out_(out) {}

Pos GameReader::KeepForLooking() { return out_ ? out_->FlushUnlessJoinable(log_, at_) : at_; }

Pos GameReader::KeepForPassing() { return out_ ? out_->FlushUnlessJoinable(log_, kKeepNothing) : kKeepNothing; }

Pos GameReader::FindHeaderEnd(Pos keep) {
  if (!header_known_) {
    header_end_ = FindBreak(log_, at_, keep);
    header_known_ = true;
  }
  return header_end_;
}

std::string_view GameReader::Header() {
  assert(started_ && at_ < log_.Limit());
  return log_.View(at_, FindHeaderEnd(KeepForLooking()));
}

const BlockSpan& GameReader::Block() {
  assert(started_ && at_ < log_.Limit());
  if (!block_known_) {
    const Pos keep = KeepForLooking();
    block_.begin = at_;
    block_.header_end = FindHeaderEnd(keep);
    block_.second = AfterBreak(log_, block_.header_end, keep);
    block_.end = FindMarkerLine(log_, block_.second, keep, test_ == MarkerTest::kAtLineStart);
    block_known_ = true;
  }
  return block_;
}

bool GameReader::OnLastLine() {
  const Pos keep = KeepForLooking();
  return AtTextEnd(log_, AfterBreak(log_, FindHeaderEnd(keep), keep), keep);
}

void GameReader::Write() {
  assert(out_);
  // A game is found by the contains test only from its line's start, which
  // lines already passed on to the output may not hold: such a game is read
  // whole before it is written.
  if (test_ == MarkerTest::kAnywhereInLine) {
    assert(started_);
    Block();
  }
  writing_ = true;
}

void GameReader::WriteRest() {
  assert(out_);
  if (at_ < log_.Limit()) CopyRest(log_, at_, *out_);
  started_ = true;
  writing_ = header_known_ = block_known_ = false;
  at_ = log_.Limit();
}

bool GameReader::Next() {
  if (started_ && at_ >= log_.Limit()) return false;
  const bool begins = test_ == MarkerTest::kAtLineStart;
  // Where the next marker line is looked for: a marker line that begins with
  // the marker can only start after the marker itself; by the contains
  // test, only on a line after the header.
  const auto search_from = [&](Pos keep) -> Pos {
    if (!started_) return 0;
    if (begins) return at_ + kBlockMarker.size();
    return AfterBreak(log_, FindHeaderEnd(KeepForLooking()), keep);
  };
  Pos next;
  if (block_known_) {
    next = block_.end;
  } else if (writing_) {
    // The game's finished lines go out before the window reads on.
    const auto pass_on = [this](Pos limit) {
      const Pos cut = LastLineStart(log_, written_, looked_);
      out_->Add(log_, written_, cut);
      out_->Flush();
      written_ = cut;
      looked_ = limit;
      return written_;
    };
    next = FindMarkerLine(log_, search_from(at_), out_->FlushUnlessJoinable(log_, written_), begins, pass_on);
  } else {
    const Pos keep = KeepForPassing();
    next = FindMarkerLine(log_, search_from(keep), keep, begins);
  }
  if (writing_) out_->Add(log_, written_, next);
  started_ = true;
  writing_ = header_known_ = block_known_ = false;
  at_ = written_ = looked_ = next;
  return at_ < log_.Limit();
}

}  // namespace textlog
