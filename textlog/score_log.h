// The structure of a score log: a preamble, then game blocks. A game block
// starts at a marker line ("===== ") and runs up to the next marker line or
// the end of the log. Its line 0 is the header (table kind, "開始 " and the
// start date, the start time at length - 10); line 1 is the player line,
// "]" + name + " " for each player; a game played to its end has "-----" in
// its next-to-last line.
#pragma once

#include <string_view>

namespace textlog {

inline constexpr std::string_view kBlockMarker = "===== ";
inline constexpr std::string_view kEndMarker = "-----";

// Marker line by the contains test: the marker stands anywhere in the line.
// Used by the conditional split, the order check and the merge.
inline bool IsMarkerLine(std::string_view line) {
  return line.find(kBlockMarker) != std::string_view::npos;
}

// Marker line by the begins test: the marker stands at position 1. Used by
// the game count and the split by count.
inline bool BeginsWithMarker(std::string_view line) { return line.starts_with(kBlockMarker); }

}  // namespace textlog
