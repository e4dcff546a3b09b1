// Texts a user types (UTF-8, in a window's field or on the command line) as
// the logs' code page: the one place where typed names and numbers become
// CP932 on their way into the operations. Paths stay the file system's bytes;
// the settings file converts its own texts; messages come back as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pokunari {

// A handle name; nullopt when CP932 cannot hold it (no log holds such a
// name, and it breaks the handle-name rules).
std::optional<std::string> TypedName(std::string_view utf8);

// A number as typed; a character CP932 cannot hold becomes "?" (the
// conversion to a number then fails, quoting the text).
std::string TypedNumber(std::string_view utf8);

}  // namespace pokunari
