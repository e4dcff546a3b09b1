// The game count and the split into numbered files of N games. Both find a
// game by the begins test: a marker at the very start of a line.
#pragma once

#include <string>

#include "operations/message_sink.h"

namespace pokunari {

// The number of lines that begin with the marker, counting no further than
// `enough` (a caller that only needs to know whether there is a game stops at
// the first one). Throws when the log cannot be opened.
long long CountGames(const std::string& input_path, long long enough = -1, Progress* progress = nullptr);

// Cuts the log into files base1.txt, base2.txt, ... of `per_file` games each
// (base: the output path without its ".txt"). `count_text` only gates the
// split: it must be an integer of at least 1. `count_text` and `per_file_text`
// are CP932 texts as typed. Returns false when a gate refused the request
// (its messages shown), the output path does not end in ".txt" (nothing
// shown) or a piece the split would write is the input file under any name
// ("mjscoreと保存先が同じです"); nothing is read or written then. True after
// "分割が終了しました。". Pieces are saved one after the other, so on a
// failure the pieces saved before it stay.
bool SplitByCount(const std::string& count_text, const std::string& per_file_text, const std::string& output_path,
                  const std::string& input_path, MessageSink& sink, Progress* progress = nullptr);

}  // namespace pokunari
