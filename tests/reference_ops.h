// The operations written plainly, over whole lists of lines in memory, step
// by step as the window's operations are described: the reference the
// streaming operations are compared with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "operations/conditional_split.h"

namespace reference {

struct Outcome {
  std::vector<std::string> files;     // output bytes, one per file written
  std::vector<std::string> messages;  // message-box texts, in order
  std::string failure;                // the error box's text, or ""
};

// The splitting rules written plainly: CR, LF or CR LF ends a line, a NUL
// ends the text, a last line needs no break.
std::vector<std::string> Lines(const std::string& bytes);

// Whether `keyword` starts at a character boundary of `line` (one line,
// without its break): the line walked from its start, a CP932 lead byte
// (0x81-0x9F, 0xE0-0xFC) taking the next byte along.
bool AtCharacterStart(std::string_view line, std::string_view keyword);

// The handle-name rule: none of the eight forbidden sequences begins at a
// character start (AtCharacterStart).
bool HandleNameIsValid(std::string_view name);

// The line an operation shows after its last message for the log `bytes`
// it read by `path`, when the log holds a NUL: the bytes from the first NUL
// to the end. None otherwise.
std::vector<std::string> NulReport(const std::string& path, const std::string& bytes);

// Each operation's messages end, when it got that far, with one line for
// every log it read whose bytes hold a NUL: the log by `path` (as given) and
// the bytes from its first NUL to its end.
Outcome ConditionalSplit(const std::string& log, const pokunari::SplitRequest& request);
long long CountGames(const std::string& log);
Outcome SplitByCount(const std::string& log, long long per_file, const std::string& path);
Outcome CheckOrder(const std::string& log, const std::string& path);
Outcome Merge(const std::string& a, const std::string& b, const std::string& path_a, const std::string& path_b);
// The request's checks too: an empty old name beside a new one is refused,
// a name that breaks the rule warned about.
Outcome Replace(const std::string& log, const std::string& old_name, const std::string& new_name,
                const std::string& path);
// The games in start-minute order (ties in log order), each game's bytes as
// they stand, after the lines before the first game.
Outcome Sort(const std::string& log, const std::string& path);

}  // namespace reference
