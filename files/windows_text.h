// UTF-8 paths and texts to the system's UTF-16 and back, for the Windows
// side of the platform layer.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace textlog {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// A UTF-8 path as the file calls take it: as given while it is short
// (absolute, under 248 characters, the least that any call takes: folders);
// a longer one absolute in the "\\?\" form ("\\?\UNC\" for a share), which
// every Windows takes up to 32767 characters, whatever its long-path
// setting. Paths already in a "\\?\" or "\\.\" form stay as they are.
std::wstring FileApiPath(std::string_view utf8);

// The absolute form of a path (GetFullPathNameW: the current folder put in
// front, "/" made "\\", "." and ".." gone); empty when it has none.
std::wstring FullPath(const std::wstring& path);

// A known folder of the user or the system (FOLDERID_Desktop,
// FOLDERID_ProgramFilesX86, ...), in full without a trailing "\\", whether
// or not it exists; empty when the system has no such folder.
std::wstring KnownFolder(const GUID& id);

}  // namespace textlog
