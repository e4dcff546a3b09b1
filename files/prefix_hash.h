// A 64-bit hash of a file's bytes from its start, taken as they are read a
// piece at a time (pieces of any size): a save that replaces a log checks
// by it that the file that came out holds every byte as read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace textlog {

class PrefixHash {
 public:
  void Add(const char* data, std::size_t size) {
    total_ += size;
    if (pending_ > 0) {
      const std::size_t n = size < kBlock - pending_ ? size : kBlock - pending_;
      std::memcpy(block_ + pending_, data, n);
      pending_ += n;
      data += n;
      size -= n;
      if (pending_ < kBlock) return;
      Block(block_);
      pending_ = 0;
    }
    for (; size >= kBlock; data += kBlock, size -= kBlock) Block(data);
    std::memcpy(block_, data, size);
    pending_ = size;
  }

  // The hash of every byte added so far.
  std::uint64_t Value() const {
    std::uint64_t h = Rotl(lanes_[0], 1) + Rotl(lanes_[1], 7) + Rotl(lanes_[2], 12) + Rotl(lanes_[3], 18);
    h ^= total_ * kP1;
    for (std::size_t i = 0; i < pending_; ++i) h = Rotl(h ^ (static_cast<unsigned char>(block_[i]) * kP3), 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    return h;
  }
  std::uint64_t Size() const { return total_; }

 private:
  static constexpr std::size_t kBlock = 32;
  static constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull;
  static constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
  static constexpr std::uint64_t kP3 = 0x165667B19E3779F9ull;
  static std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
  static std::uint64_t Word(const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
  }
  void Block(const char* at) {
    for (int i = 0; i < 4; ++i) lanes_[i] = Rotl(lanes_[i] + Word(at + 8 * i) * kP2, 31) * kP1;
  }

  std::uint64_t lanes_[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
  char block_[kBlock];
  std::size_t pending_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace textlog
