// The one place where text crosses between the log's code page (CP932,
// Shift-JIS as Windows writes it) and UTF-8, the front ends' encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textlog {

// CP932 bytes to UTF-8. A byte sequence that does not decode shows as U+FFFD
// and decoding goes on behind it, so any input gives some text.
std::string Cp932ToUtf8(std::string_view cp932);

// UTF-8 to CP932 bytes; nullopt when the text holds a character CP932 cannot
// hold (or is not valid UTF-8).
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// UTF-8 to CP932 for texts that need not round-trip (a number typed into a
// field): a character CP932 cannot hold becomes "?".
std::string Utf8ToCp932Lossy(std::string_view utf8);

// A literal written in the source as UTF-8, in CP932 bytes. For the fixed
// texts the program compares with or writes into a log; aborts on a literal
// CP932 cannot hold (a programming error).
std::string Cp932Literal(std::string_view utf8);

}  // namespace textlog
