// The system's reason on Linux: errno's Japanese text where there is one,
// else the system's own (strerror: English in the C locale, but still the
// system's word).
#include <cerrno>

#include "files/failure.h"

namespace textlog {

std::string ReasonText(const std::error_code& reason) {
  if (!reason) return {};
  // errno values, whether the system's or the portable category's.
  if (reason.category() == std::generic_category() || reason.category() == std::system_category()) {
    if (reason.value() == EDQUOT) return "ディスクの使用量の上限を超えました";
    if (const char* text = JapaneseReason(static_cast<std::errc>(reason.value()))) return text;
  }
  return ShowableUtf8(reason.message());
}

}  // namespace textlog
