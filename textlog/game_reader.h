// A log read a game at a time: the one place that knows where the reading
// stands, what must stay in the window and what has gone to the output, so
// that an operation reads as "for each game: keep it or not, and write it".
//
//   GameReader games(log, MarkerTest::kAnywhereInLine, &out);
//   while (games.Next()) {
//     if (Wanted(games.Header())) games.Write();
//   }
//
// A game starts at a marker line and runs up to the next marker line or the
// end of the text. Before the first Next() the reader stands on the lines
// before the first game; Write() there sends them to the output too.
#pragma once

#include <string_view>

#include "files/text_window.h"
#include "textlog/log_scan.h"

namespace textlog {

// Which lines are marker lines: those that begin with "===== " (the split
// by count's test), or those that hold it anywhere (every other
// operation's).
enum class MarkerTest { kAtLineStart, kAnywhereInLine };

class GameReader {
 public:
  // `out`, when given, is where Write() and WriteRest() send lines; the
  // reader keeps in the window what `out` may still join to.
  GameReader(TextWindow& log, MarkerTest test, RangeWriter* out = nullptr);

  // Where the current game starts in the text (0 before the first game).
  Pos At() const { return at_; }

  // The text holds no byte at all.
  bool Empty() { return AtTextEnd(log_, 0, 0); }

  // On to the next game, after finishing the one it stands on (written, if
  // Write() was called, else passed over); false when no marker line
  // follows. A game being written whose end is not yet known goes out line
  // by line as the log is read, so a game of any size costs no memory.
  bool Next();

  // The current game's marker line, without its line break; valid until the
  // reader reads on.
  std::string_view Header();

  // The whole current game, read to its end (its bytes stay in the window
  // until the reader moves on).
  const BlockSpan& Block();

  // The current game's marker line is the text's last line.
  bool OnLastLine();

  // The current game (or, before the first game, the lines before it) goes
  // to the output as it stands, joined to what was written just before it.
  // With the contains test the game is read to its end first.
  void Write();

  // Every line from the current game on (from the text's start before the
  // first game) goes to the output, now.
  void WriteRest();

 private:
  // Where the window must keep its bytes from while the current game is
  // looked at, or while it is passed over.
  Pos KeepForLooking();
  Pos KeepForPassing();
  // The end of the current game's marker line, found once.
  Pos FindHeaderEnd(Pos keep);

  TextWindow& log_;
  const MarkerTest test_;
  RangeWriter* const out_;
  bool started_ = false;  // Next() has been called
  bool writing_ = false;  // Write() was called for the current game
  Pos at_ = 0;            // the current game's marker line (0 before the first)
  bool header_known_ = false;
  Pos header_end_ = 0;
  bool block_known_ = false;
  BlockSpan block_;
  // While a game is written line by line: the lines before `written_` are
  // with the output, and no line break after `written_` stands before
  // `looked_` (so a long line is not searched again and again).
  Pos written_ = 0;
  Pos looked_ = 0;
};

}  // namespace textlog
