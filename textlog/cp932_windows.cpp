// CP932 through the system's code page 932. Where Windows' table differs
// from glibc's (byte 0x80, and the one-way mappings of ¢ £ ¥ ¬ — ‖ ‾ − 〜),
// this follows Windows.
#include <windows.h>

#include "files/windows_text.h"
#include "textlog/cp932.h"

namespace textlog {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr UINT kCp932 = 932;

// The UTF-16 of `bytes` in code page `page`, or false when any of it does
// not decode.
bool Decode(UINT page, std::string_view bytes, std::wstring& out) {
  out.clear();
  if (bytes.empty()) return true;
  const int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return true;
}

// Decodes what decodes and shows each byte that does not as U+FFFD.
std::string DecodeShowingBadBytes(UINT page, std::string_view bytes, std::size_t (*length)(std::string_view)) {
  std::string out;
  std::wstring wide;
  if (Decode(page, bytes, wide)) return Narrow(wide);
  // Character by character: a character is one to four bytes.
  while (!bytes.empty()) {
    const std::size_t n = std::min(length(bytes), bytes.size());
    if (Decode(page, bytes.substr(0, n), wide)) {
      out += Narrow(wide);
      bytes.remove_prefix(n);
    } else {
      out += kReplacement;
      bytes.remove_prefix(1);
    }
  }
  return out;
}

std::size_t Cp932Length(std::string_view bytes) {
  const unsigned char lead = static_cast<unsigned char>(bytes[0]);
  return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
}

std::size_t Utf8Length(std::string_view bytes) {
  const unsigned char lead = static_cast<unsigned char>(bytes[0]);
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// CP932 bytes of one UTF-16 text; false when a character has none (no
// best-fit stand-ins: ① stays ①, an emoji fails).
bool Encode(std::wstring_view wide, std::string& out) {
  out.clear();
  if (wide.empty()) return true;
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, &used_default);
  if (n <= 0 || used_default) return false;
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                      &used_default);
  return !used_default;
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  std::wstring out;
  if (utf8.empty()) return out;
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view wide) {
  std::string out;
  if (wide.empty()) return out;
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string Cp932ToUtf8(std::string_view cp932) { return DecodeShowingBadBytes(kCp932, cp932, Cp932Length); }

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  std::wstring wide;
  std::string out;
  if (!Decode(CP_UTF8, utf8, wide) || !Encode(wide, out)) return std::nullopt;
  return out;
}

std::string Utf8ToCp932Lossy(std::string_view utf8) {
  if (std::optional<std::string> whole = Utf8ToCp932(utf8)) return *whole;
  // One "?" for each character that does not convert.
  std::string out, bytes;
  std::wstring wide;
  while (!utf8.empty()) {
    const std::size_t n = std::min(Utf8Length(utf8), utf8.size());
    if (Decode(CP_UTF8, utf8.substr(0, n), wide) && Encode(wide, bytes)) {
      out += bytes;
      utf8.remove_prefix(n);
    } else {
      out += '?';
      utf8.remove_prefix(n);
    }
  }
  return out;
}

}  // namespace textlog
