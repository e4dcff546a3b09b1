#include "files/failure.h"

namespace textlog {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 character at the start of `s`, or 0
// when none starts there (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a character cut short).
std::size_t Utf8CharacterLength(std::string_view s) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < n || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string ShowableUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t n = Utf8CharacterLength(bytes);
    if (n == 0) {
      out += kReplacement;
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  return out;
}

// Paths are the file system's bytes and are shown as UTF-8.

void ThrowCannotOpen(std::string_view path, std::error_code reason) {
  throw Failure("ファイル " + ShowableUtf8(path) + " は開けません", reason);
}

void ThrowCannotCreate(std::string_view path, std::error_code reason) {
  throw Failure("ファイル " + ShowableUtf8(path) + " を作成できません", reason);
}

void ThrowChangedMeanwhile(std::string_view path) {
  throw Failure("ファイル " + ShowableUtf8(path) + " が処理中に書き換えられました。もう一度実行してください");
}

void ThrowHeldOpen(std::string_view path) {
  throw Failure("ファイル " + ShowableUtf8(path) +
                " を他のプログラムが書き込み用に開いています。東風荘などを閉じてからもう一度実行してください");
}

void ThrowNulInside(std::string_view path) {
  throw Failure("ファイル " + ShowableUtf8(path) + " の途中に NUL 文字があるので置き換えません");
}

}  // namespace textlog
