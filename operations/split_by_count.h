// The game count and the split into numbered files of N games. Both find a
// game by the begins test: a marker at the very start of a line.
// Every path is read and written where textlog::PathInUse says (on
// Windows the VirtualStore twin of a log the client keeps there), checks
// and messages included; the pieces go where the first piece would.
#pragma once

#include <string>

#include "operations/message_sink.h"

namespace pokunari {

// The number of lines that begin with the marker, counting no further than
// `enough` (a caller that only needs to know whether there is a game stops at
// the first one). Throws when the log cannot be opened. With a `sink`, a
// count that read the whole text tells it whether the text ended at a NUL
// (ReportTextCutAtNul).
long long CountGames(const std::string& input_path, long long enough = -1, Progress* progress = nullptr,
                     MessageSink* sink = nullptr);

// One split as the page holds it: `count_text` and `per_file_text` are
// CP932 texts as typed; `count_text` only gates the split (an integer of at
// least 1).
// Shown when the output path does not end in ".txt", which the pieces'
// numbers go in front of.
inline constexpr const char* kOutputNotTxt = "保存先のファイル名は .txt で終わるようにしてください";

struct SplitByCountRequest {
  std::string count_text;
  std::string per_file_text;
  std::string output_path;
  std::string input_path;
};

// The request with the paths that are used (textlog::PathInUse): the log as
// the mahjong client sees it, the output where the first piece would be
// written. The check and the run take a request mapped so, once.
SplitByCountRequest InUse(SplitByCountRequest typed);

// The gates, in order: both texts integers (else a failure is thrown,
// quoting the first that is not), the count at least 1 and the games per
// file at least 10 (each refusal shows its message; when both refuse, both
// are shown), the output path ending in ".txt" (else kOutputNotTxt; in any
// letter case where file names ignore it, textlog::HasExtension),
// and no piece the split would write being the input file under any name
// ("mjscoreと保存先が同じです"). False when refused; nothing is written.
bool CheckSplitByCount(const SplitByCountRequest& request, MessageSink& sink);

// Cuts the log into files base1.txt, base2.txt, ... of N games each (base:
// the output path without its ".txt") and shows "分割が終了しました。", then
// whether the log's text ended at a NUL (ReportTextCutAtNul).
// Pieces are saved one after the other, so on a failure (or a stop) the
// pieces saved before it stay.
void RunSplitByCount(const SplitByCountRequest& request, MessageSink& sink, Progress* progress = nullptr);

// The check, then the run when it passes; false when the check refused.
bool SplitByCount(const std::string& count_text, const std::string& per_file_text, const std::string& output_path,
                  const std::string& input_path, MessageSink& sink, Progress* progress = nullptr);

}  // namespace pokunari
