// The sort: a log's games put in start-time order, so that the order check
// passes and the merge can use it.
// Every path is read and written where textlog::PathInUse says (on
// Windows the VirtualStore twin of a log the client keeps there), checks
// and messages included.
#pragma once

#include <cstdint>
#include <string>

#include "operations/message_sink.h"

namespace pokunari {

struct SortRequest {
  std::string input_path;
  std::string output_path;  // may be the input itself
};

// What the sort read and wrote.
struct SortOutcome {
  long long games = 0;  // the games written
};

// Writes the lines before the first game, then the games in start-minute
// order; games of the same minute keep the order they stand in. A game is
// found by the contains test, and each game's bytes are copied as they
// stand (a last game without a final line break that does not stay last
// gets CR LF after it). Shows "並べ替えました（N 試合）", then, for a log
// whose text ended at a NUL, how many bytes it left out.
//
// Refused with the order check's failures, before anything is written: an
// empty log, a log without a game, a game whose start time cannot be read.
// Memory stays flat: the first pass keeps each game's start and place
// (20 bytes a game), the second copies the games from the file in their
// new order. The output replaces its path only at the end, after the same
// compare-and-swap as every save over a log read: it may be the input.
SortOutcome RunSort(const SortRequest& request, MessageSink& sink, Progress* progress = nullptr);

// The name the sort of `log` proposes: the log's folder and name with
// "_sorted" before its extension, ".txt" ("C:\\mj\\mjscore.txt" gives
// "C:\\mj\\mjscore_sorted.txt").
std::string SortedName(const std::string& log);

}  // namespace pokunari
