// The test a handle name typed by the user must pass.
#pragma once

#include <string_view>

namespace textlog {

// False when the CP932 name holds any of the eight sequences the service
// forbids: " ", "　", "\"", "'", ".", "\\", "<", ">". The search is byte-wise,
// so a double-byte character whose second byte is 0x5C (ソ, 表, 能) fails.
bool HandleNameIsValid(std::string_view name);

}  // namespace textlog
