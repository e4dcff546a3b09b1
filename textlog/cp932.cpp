/*
 * Turns UTF-8 literals into CP932 bytes, printing the text to stderr and aborting when Utf8ToCp932
 * returns nullopt.
 */
#include <cstdio>
#include <cstdlib>

#include "textlog/cp932.h"

namespace textlog {

std::string Cp932Literal(std::string_view utf8) {
  std::optional<std::string> bytes = Utf8ToCp932(utf8);
  if (!bytes) {
    std::fprintf(stderr, "literal not in CP932: %.*s\n", static_cast<int>(utf8.size()), utf8.data());
    std::abort();
  }
  return *bytes;
}

}  // namespace textlog
