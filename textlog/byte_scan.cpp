#include "textlog/byte_scan.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "textlog/score_log.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define POKUNARI_X86_64 1
#endif

namespace textlog {
namespace {

// "===== " is the only marker; a hit of its first byte and its last byte is
// checked for the four in between.
static_assert(kBlockMarker == "===== ");
constexpr std::size_t kMarkerLast = 5;

bool MarkerAt(const char* q) { return std::memcmp(q, kBlockMarker.data(), kBlockMarker.size()) == 0; }

// What the vector loops leave over, a byte at a time (`carry`: the byte
// before `p` was a CR).
const char* FindCrOrLfTail(const char* p, const char* end) {
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

const char* FindMarkerTail(const char* p, const char* end) {
  const std::string_view text(p, static_cast<std::size_t>(end - p));
  const std::size_t at = text.find(kBlockMarker);
  return at == std::string_view::npos ? end : p + at;
}



bool IsCrLfCleanTail(const char* p, const char* end, bool carry) {
  for (; p < end; ++p) {
    if ((*p == '\n') != carry) return false;
    carry = *p == '\r';
  }
  return !carry;
}

#if defined(POKUNARI_X86_64)


__attribute__((target("avx2"))) const char* FindMarkerAvx2(const char* p, const char* end) {
  const __m256i first = _mm256_set1_epi8(kBlockMarker.front());
  const __m256i last = _mm256_set1_epi8(kBlockMarker.back());
  while (end - p >= static_cast<std::ptrdiff_t>(32 + kMarkerLast)) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kMarkerLast));
    auto mask = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
    for (; mask != 0; mask &= mask - 1) {
      const char* q = p + __builtin_ctz(mask);
      if (MarkerAt(q)) return q;
    }
    p += 32;
  }
  return FindMarkerTail(p, end);
}

const char* FindMarkerSse2(const char* p, const char* end) {
  const __m128i first = _mm_set1_epi8(kBlockMarker.front());
  const __m128i last = _mm_set1_epi8(kBlockMarker.back());
  while (end - p >= static_cast<std::ptrdiff_t>(16 + kMarkerLast)) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kMarkerLast));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    for (; mask != 0; mask &= mask - 1) {
      const char* q = p + __builtin_ctz(mask);
      if (MarkerAt(q)) return q;
    }
    p += 16;
  }
  return FindMarkerTail(p, end);
}



// The bytes equal to `c` in 64 bytes, as bits.
__attribute__((target("avx2"))) inline std::uint64_t Mask64Avx2(__m256i v0, __m256i v1, __m256i c) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, c))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, c)))) << 32;
}

// Every LF right after a CR and every CR right before an LF, 64 bytes at a
// time.
__attribute__((target("avx2"))) bool IsCrLfCleanAvx2(const char* p, const char* end) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  std::uint64_t carry = 0;  // the byte before was a CR
  for (; end - p >= 64; p += 64) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const std::uint64_t crs = Mask64Avx2(v0, v1, cr);
    if (((crs << 1) | carry) != Mask64Avx2(v0, v1, lf)) return false;
    carry = crs >> 63;
  }
  return IsCrLfCleanTail(p, end, carry != 0);
}

bool IsCrLfCleanSse2(const char* p, const char* end) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t carry = 0;
  for (; end - p >= 64; p += 64) {
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      crs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << (16 * i);
      lfs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * i);
    }
    if (((crs << 1) | carry) != lfs) return false;
    carry = crs >> 63;
  }
  return IsCrLfCleanTail(p, end, carry != 0);
}

#endif  // POKUNARI_X86_64

}  // namespace



const char* FindCrOrLf(const char* p, const char* end) {
#if defined(POKUNARI_X86_64)
  // Line breaks are a few dozen bytes apart: 16 at a time is enough.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  return FindCrOrLfTail(p, end);
}

const char* FindMarker(const char* p, const char* end) {
#if defined(POKUNARI_X86_64)
  return HaveWideVectors() ? FindMarkerAvx2(p, end) : FindMarkerSse2(p, end);
#else
  return FindMarkerTail(p, end);
#endif
}

BytesSearch::BytesSearch(std::string_view pattern, std::string_view sample) : pattern_(pattern) {
  std::array<std::size_t, 256> seen{};
  for (unsigned char c : sample.substr(0, 1 << 16)) ++seen[c];
  for (std::size_t i = 1; i < pattern_.size(); ++i) {
    if (seen[static_cast<unsigned char>(pattern_[i])] < seen[static_cast<unsigned char>(pattern_[anchor_])]) anchor_ = i;
  }
}

const char* BytesSearch::In(const char* p, const char* end) const {
  const std::size_t n = pattern_.size();
  if (n == 0 || static_cast<std::size_t>(end - p) < n) return end;
  const char anchor = pattern_[anchor_];
  // The anchor of a match that lies wholly in [p, end) stands in
  // [p + anchor_, end - (n - 1 - anchor_)).
  const char* const last = end - (n - 1 - anchor_);
  for (const char* from = p + anchor_; from < last;) {
    const char* hit = FindByte(from, last, anchor);
    if (hit == last) break;
    const char* start = hit - anchor_;
    if (std::memcmp(start, pattern_.data(), n) == 0) return start;
    from = hit + 1;
  }
  return end;
}

namespace {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

bool ContainsAtCharacterStart(std::string_view lines, std::string_view pattern) {
  return ContainsAtCharacterStart(lines, BytesSearch(pattern, lines));
}

bool ContainsAtCharacterStart(std::string_view lines, const BytesSearch& search) {
  const std::string_view pattern = search.pattern();
  if (pattern.empty() || pattern.find_first_of("\r\n") != std::string_view::npos) return false;
  const char* const begin = lines.data();
  const char* const end = begin + lines.size();
  // A character boundary at or before every hit still to come: after a
  // failed hit it moves past it, so no byte is walked over twice.
  const char* known = begin;
  for (const char* hit = search.In(begin, end); hit != end; hit = search.In(hit + 1, end)) {
    // A byte below 0x40 (a line break, a space, a digit) is never a second
    // byte: the byte after it starts a character. Back to the last such
    // byte, or to the boundary known, then forward a character at a time.
    const char* at = hit;
    while (at > known && static_cast<unsigned char>(at[-1]) >= 0x40) --at;
    while (at < hit) at += IsLeadByte(static_cast<unsigned char>(*at)) ? 2 : 1;
    if (at == hit) return true;
    known = at;  // the hit was a second byte: the character after it starts here
  }
  return false;
}

bool IsCrLfClean(std::string_view bytes) {
  if (bytes.size() < 2 || bytes[bytes.size() - 2] != '\r' || bytes.back() != '\n') return false;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
#if defined(POKUNARI_X86_64)
  return HaveWideVectors() ? IsCrLfCleanAvx2(p, end) : IsCrLfCleanSse2(p, end);
#else
  return IsCrLfCleanTail(p, end, false);
#endif
}

}  // namespace textlog
