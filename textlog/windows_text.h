// UTF-8 paths and texts to the system's UTF-16 and back, for the Windows
// side of the platform layer.
#pragma once

#include <string>
#include <string_view>

namespace textlog {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace textlog
