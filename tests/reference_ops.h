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

Outcome ConditionalSplit(const std::string& log, const pokunari::SplitRequest& request);
long long CountGames(const std::string& log);
Outcome SplitByCount(const std::string& log, long long per_file);
Outcome CheckOrder(const std::string& log);
Outcome Merge(const std::string& a, const std::string& b);
// The games in start-minute order (ties in log order), each game's bytes as
// they stand, after the lines before the first game.
Outcome Sort(const std::string& log);
Outcome Replace(const std::string& log, const std::string& old_name, const std::string& new_name);

}  // namespace reference
