// The system's reason on Windows: the system's own text in the user's
// language (FormatMessageW), which is Japanese on a Japanese Windows; a
// portable errno value gets the Japanese text where there is one.
#include <windows.h>

#include "files/failure.h"
#include "files/windows_text.h"

namespace textlog {

std::string ReasonText(const std::error_code& reason) {
  if (!reason) return {};
  if (reason.category() == std::generic_category()) {
    if (const char* text = JapaneseReason(static_cast<std::errc>(reason.value()))) return text;
    return ShowableUtf8(reason.message());
  }
  if (reason.category() == std::system_category()) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(reason.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", n);
    if (buffer) LocalFree(buffer);
    // Without its line break and closing period, to stand in brackets.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'.' || text.back() == L'\u3002')) {
      text.pop_back();
    }
    if (!text.empty()) return Narrow(text);
    return "エラー " + std::to_string(reason.value());
  }
  return ShowableUtf8(reason.message());
}

}  // namespace textlog
