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

// Whether a text that ends in `tail` (whole lines, the last with its line
// break) stops inside a game block: its last game lacks the closing line
// ("-----") and the empty line after it, because it was broken off or
// because it is still being written.
inline bool EndsInOpenGame(std::string_view tail) {
  // Takes off the line break at the end ("\n", "\r\n"); false when none.
  const auto drop_break = [&tail] {
    if (!tail.ends_with('\n')) return false;
    tail.remove_suffix(tail.ends_with("\r\n") ? 2 : 1);
    return true;
  };
  if (!drop_break() || !drop_break()) return true;  // no empty last line
  return tail.substr(tail.find_last_of('\n') + 1).find(kEndMarker) == std::string_view::npos;
}

}  // namespace textlog
