// Byte-wise text helpers. A text is CP932 bytes; positions are 1-based byte
// positions and 0 means "not found". None of them knows about double-byte
// characters: a pattern may match on the second byte of one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace textlog {

// Position of the first occurrence of `pattern` in `text`; 0 when it does not
// occur, when `pattern` is empty or when `text` is empty.
std::size_t Find(std::string_view text, std::string_view pattern);

// The bytes from position `from` on, at most `count` of them. Empty when
// `from` < 1, `from` > length or `count` < 0; shorter near the end.
std::string_view Sub(std::string_view text, long long from, long long count);

// Removes `count` bytes at position `at`. Nothing happens when `at` < 1,
// `at` > length or `count` <= 0; `count` is cut to the bytes that remain.
void Delete(std::string& text, long long at, long long count);

// Inserts `piece` so that it begins at position `at`. `at` < 1 inserts at the
// front, `at` > length + 1 appends; an empty piece changes nothing.
void Insert(std::string& text, std::string_view piece, long long at);

// Plain decimal: a leading "-" when negative, no leading zeros.
std::string NumberText(long long value);

// The integer conversion: leading half-width spaces, then either an optional
// "+"/"-" and decimal digits within the 32-bit signed range, or (unsigned)
// "$", "x", "X", "0x" or "0X" and hexadecimal digits whose value fits in 32
// bits, taken as a 32-bit pattern (FFFFFFFF is -1). Nothing may follow.
// Anything else throws "'%s' は整数ではありません" with the whole text.
std::int32_t ToInteger(std::string_view text);

}  // namespace textlog
