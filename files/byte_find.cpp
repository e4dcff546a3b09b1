/*
 * Finds the first place of a byte in a range by comparing whole blocks at once. FindByte asks
 * HaveWideVectors on each call and takes the 64-byte or the 32-byte loop; both hand the rest,
 * shorter than one block, to FindByteTail. Off x86-64, memchr does the work.
 */
#include "files/byte_find.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define POKUNARI_X86_64 1
#endif

namespace textlog {
namespace {

const char* FindByteTail(const char* p, const char* end, char c) {
  while (p < end && *p != c) ++p;
  return p;
}

#if defined(POKUNARI_X86_64)
bool narrow_for_testing = false;

// The attribute lets this function use AVX2 whatever the rest is built for, so it may run only
// where the processor has it; FindByte checks first.
__attribute__((target("avx2"))) const char* FindByteAvx2(const char* p, const char* end, char c) {
  const __m256i v = _mm256_set1_epi8(c);
  // Testing the distance left keeps both loads inside the range.
  for (; end - p >= 64; p += 64) {
    const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v);
    const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), v);
    if (_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_or_si256(a, b))) continue;
    // Bit i stands for p[i]: a match at p[37] sets bit 5 of the second half, bit 37 here. The test
    // above has ruled out zero, for which __builtin_ctzll is undefined.
    const std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(a)) |
                               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(b))) << 32;
    return p + __builtin_ctzll(mask);
  }
  return FindByteTail(p, end, c);
}

const char* FindByteSse2(const char* p, const char* end, char c) {
  const __m128i v = _mm_set1_epi8(c);
  for (; end - p >= 32; p += 32) {
    const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), v);
    const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), v);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(a)) | static_cast<unsigned>(_mm_movemask_epi8(b)) << 16;
    if (mask != 0) return p + __builtin_ctz(mask);
  }
  return FindByteTail(p, end, c);
}

#endif  // POKUNARI_X86_64

}  // namespace

bool HaveWideVectors() {
#if defined(POKUNARI_X86_64)
  // Processors without AVX2 take the SSE2 loops, which every x86-64 has.
  static const bool have = __builtin_cpu_supports("avx2");
  return have && !narrow_for_testing;
#else
  return false;
#endif
}

void UseNarrowScansForTesting(bool narrow) {
#if defined(POKUNARI_X86_64)
  narrow_for_testing = narrow;
#else
  (void)narrow;
#endif
}

const char* FindByte(const char* p, const char* end, char c) {
#if defined(POKUNARI_X86_64)
  return HaveWideVectors() ? FindByteAvx2(p, end, c) : FindByteSse2(p, end, c);
#else
  // An empty range never reaches memchr, and its null for no match becomes `end`.
  const void* hit = p < end ? std::memchr(p, c, static_cast<std::size_t>(end - p)) : nullptr;
  return hit ? static_cast<const char*>(hit) : end;
#endif
}

}  // namespace textlog
