/*
 * Works on bytes with 1-based positions, turned into the library's 0-based ones after the range
 * checks. Sub, Delete and Insert absorb positions out of range, whereas ToInteger throws on bad
 * input. A 0 from Find can go straight into Sub or Delete, which then give nothing or change
 * nothing.
 */
#include "textlog/text.h"

#include "files/failure.h"
#include "textlog/format_failure.h"

namespace textlog {

std::size_t Find(std::string_view text, std::string_view pattern) {
  // string_view::find reports an empty pattern at index 0, which would come out as a match at
  // position 1.
  if (pattern.empty() || text.empty()) return 0;
  std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string_view Sub(std::string_view text, long long from, long long count) {
  const long long length = static_cast<long long>(text.size());
  if (from < 1 || from > length || count < 0) return {};
  return text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
}

void Delete(std::string& text, long long at, long long count) {
  const long long length = static_cast<long long>(text.size());
  if (at < 1 || at > length || count <= 0) return;
  text.erase(static_cast<std::size_t>(at - 1), static_cast<std::size_t>(count));
}

void Insert(std::string& text, std::string_view piece, long long at) {
  if (piece.empty()) return;
  const long long length = static_cast<long long>(text.size());
  if (at < 1) at = 1;
  // string::insert throws beyond the end, so the position is capped at length + 1, which appends.
  if (at > length + 1) at = length + 1;
  text.insert(static_cast<std::size_t>(at - 1), piece);
}

std::string NumberText(long long value) { return std::to_string(value); }

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t ToInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string_view rest = text.substr(i);

  std::size_t hex_prefix = 0;
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    hex_prefix = 2;
  } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    hex_prefix = 1;
  }
  if (hex_prefix > 0) {
    std::string_view digits = rest.substr(hex_prefix);
    if (digits.empty()) ThrowNotAnInteger(text);
    std::uint64_t value = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) ThrowNotAnInteger(text);
      value = value * 16 + static_cast<unsigned>(d);
      // Tested after each digit, so value stays below 2^36 and a long run of digits cannot
      // overflow the 64 bits.
      if (value > 0xFFFFFFFFull) ThrowNotAnInteger(text);
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }

  bool negative = false;
  if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) ThrowNotAnInteger(text);
  std::int64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') ThrowNotAnInteger(text);
    value = value * 10 + (c - '0');
    // The limit is one above the largest 32-bit value because the sign is not applied yet:
    // -2147483648 must pass, and 2147483648 without a minus is refused after the loop.
    if (value > 2147483648LL) ThrowNotAnInteger(text);
  }
  if (negative) value = -value;
  if (value > 2147483647LL) ThrowNotAnInteger(text);
  return static_cast<std::int32_t>(value);
}

}  // namespace textlog
