// The structure of a score log: a preamble, then game blocks. A game block
// starts at a marker line ("===== ") and runs up to the next marker line or
// the end of the log. Its line 0 is the header (table kind, "開始 " and the
// start date, the start time at length - 10); line 1 is the player line,
// "]" + name + " " for each player; a game played to its end has "-----" in
// its next-to-last line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// One game block held while it is read: its lines, each followed by CR LF as
// they will be written, and where each begins. Reused from block to block.
class BlockBuffer {
 public:
  void Clear() {
    bytes_.clear();
    starts_.clear();
  }
  void Add(std::string_view line) {
    starts_.push_back(bytes_.size());
    bytes_.append(line);
    bytes_.append("\r\n");
  }
  std::size_t Count() const { return starts_.size(); }
  // Line i of the block; throws the list-index failure naming i when outside.
  std::string_view At(long long i) const;
  // Every line followed by CR LF.
  std::string_view Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::vector<std::size_t> starts_;
};

}  // namespace textlog
