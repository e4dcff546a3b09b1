#include "textlog/handle_name.h"

#include "textlog/text.h"

namespace textlog {

bool HandleNameIsValid(std::string_view name) {
  static constexpr std::string_view kForbidden[] = {
      " ", "\x81\x40" /* full-width space */, "\"", "'", ".", "\\", "<", ">"};
  for (std::string_view sequence : kForbidden) {
    if (Find(name, sequence) != 0) return false;
  }
  return true;
}

}  // namespace textlog
