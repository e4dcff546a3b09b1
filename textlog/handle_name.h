// The test a handle name typed by the user must pass.
#pragma once

#include <string_view>

namespace textlog {

// False when the CP932 name holds any of the eight sequences the service
// forbids: " ", "　", "\"", "'", ".", "\\", "<", ">". They are looked for
// character by character: a byte 0x81-0x9F or 0xE0-0xFC and the byte after
// it make one character, whose second byte starts no sequence, so ソ, 表
// and 能 (second byte 0x5C, the byte of "\\") are allowed. A name that
// holds a line break passes; it stands in no line of a log.
bool HandleNameIsValid(std::string_view name);

}  // namespace textlog
