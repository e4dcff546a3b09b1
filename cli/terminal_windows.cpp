// The console on Windows. Text for a console goes to it in UTF-16
// (WriteConsoleW), which shows Japanese whatever the console's code page;
// the code page and the console's modes stay as the user had them, so that
// nothing is left to restore, also after Ctrl+C. A pipe or a file gets the
// program's UTF-8 bytes as they are.
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "cli/terminal.h"

namespace terminal {

volatile std::sig_atomic_t interrupted = 0;

namespace {

extern "C" void OnInterrupt(int) {
  interrupted = 1;
  std::signal(SIGINT, OnInterrupt);  // the C runtime resets it after each call
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// The bytes up to the last whole UTF-8 character: a character cut at the
// end of a write waits for its rest.
std::size_t WholeCharacters(std::string_view bytes) {
  for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

// A stream's bytes to a console: UTF-8 as UTF-16, and "\033[K" (erase to
// the end of the line, which a console takes only in a mode the program
// would have to switch on) done with the console's own calls.
class ConsoleWriter : public std::streambuf {
 public:
  explicit ConsoleWriter(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      pending_ += traits_type::to_char_type(c);
      if (pending_.size() >= kChunk) Send();
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* bytes, std::streamsize n) override {
    pending_.append(bytes, static_cast<std::size_t>(n));
    if (pending_.size() >= kChunk) Send();
    return n;
  }
  int sync() override {
    Send();
    return 0;
  }

 private:
  static constexpr std::size_t kChunk = 8192;
  static constexpr std::string_view kEraseLineEnd = "\033[K";

  void Send() {
    const std::size_t whole = WholeCharacters(pending_);
    std::string_view text(pending_.data(), whole);
    for (;;) {
      const std::size_t erase = text.find(kEraseLineEnd);
      Write(text.substr(0, erase));
      if (erase == std::string_view::npos) break;
      EraseLineEnd();
      text.remove_prefix(erase + kEraseLineEnd.size());
    }
    pending_.erase(0, whole);
  }

  void Write(std::string_view utf8) {
    if (utf8.empty()) return;
    // Bytes that are not UTF-8 show as U+FFFD.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    for (std::size_t at = 0; at < wide.size();) {
      DWORD written = 0;
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, kChunk));
      if (!WriteConsoleW(console_, wide.data() + at, piece, &written, nullptr) || written == 0) return;
      at += written;
    }
  }

  void EraseLineEnd() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X);
    DWORD done = 0;
    FillConsoleOutputCharacterW(console_, L' ', cells, info.dwCursorPosition, &done);
    FillConsoleOutputAttribute(console_, info.wAttributes, cells, info.dwCursorPosition, &done);
  }

  HANDLE console_;
  std::string pending_;
};

}  // namespace

void CatchInterrupt() { std::signal(SIGINT, OnInterrupt); }

bool ErrorIsTerminal() { return IsConsole(GetStdHandle(STD_ERROR_HANDLE)); }

void UseUtf8Output() {
  // The writers stay to the end: the streams are flushed after main returns.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(out)) std::cout.rdbuf(new ConsoleWriter(out));
  if (IsConsole(err)) std::cerr.rdbuf(new ConsoleWriter(err));
}

}  // namespace terminal
