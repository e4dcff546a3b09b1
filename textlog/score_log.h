// The structure of a score log: a preamble, then game blocks. A game block
// starts at a marker line ("===== ") and runs up to the next marker line or
// the end of the list. Its line 0 is the header (table kind, "開始 " and the
// start date, the start time at length - 10); line 1 is the player line,
// "]" + name + " " for each player; a game played to its end has "-----" in
// its next-to-last line.
#pragma once

#include <cstddef>
#include <string_view>

#include "textlog/line_list.h"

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

// Lines [first, last) of a list, read by index within the block.
class GameBlock {
 public:
  GameBlock(const LineList& list, std::size_t first, std::size_t last)
      : list_(&list), first_(first), last_(last) {}
  std::size_t Count() const { return last_ - first_; }
  std::size_t First() const { return first_; }
  std::size_t Last() const { return last_; }
  // Line i of the block; throws the list-index failure naming i when outside.
  std::string_view At(long long i) const;

 private:
  const LineList* list_;
  std::size_t first_;
  std::size_t last_;
};

// Skip to a marker: the index of the first marker line (contains test) at or
// after i. There is no end test: reading past the end throws the list-index
// failure naming the index read, which is the list's count.
std::size_t SkipToMarker(const LineList& list, std::size_t i);

// Collect a block: the marker line at `marker` and every following line up to
// the next marker line (contains test) or the end of the list.
GameBlock CollectBlock(const LineList& list, std::size_t marker);

}  // namespace textlog
