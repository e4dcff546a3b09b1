/*
 * Walks a name one CP932 character at a time and rejects it at the first forbidden sequence.
 */
#include "textlog/handle_name.h"

namespace textlog {

bool HandleNameIsValid(std::string_view name) {
  static constexpr std::string_view kForbidden[] = {
      " ", "\x81\x40" /* full-width space */, "\"", "'", ".", "\\", "<", ">"};
  for (std::size_t at = 0; at < name.size();) {
    const std::string_view rest = name.substr(at);
    for (std::string_view sequence : kForbidden) {
      if (rest.starts_with(sequence)) return false;
    }
    const auto c = static_cast<unsigned char>(name[at]);
    // A lead byte ending the name steps to size + 1, where `<` still ends the loop.
    at += (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 2 : 1;
  }
  return true;
}

}  // namespace textlog
