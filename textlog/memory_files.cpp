/*
 * Tracks the live MemoryFiles object through one file-wide pointer and lists stored names by
 * folder.
 */
#include "textlog/memory_files.h"

#include "textlog/file_system.h"

namespace textlog {
namespace {

MemoryFiles* active = nullptr;

}  // namespace

MemoryFiles::MemoryFiles() { active = this; }
MemoryFiles::~MemoryFiles() { active = nullptr; }
MemoryFiles* MemoryFiles::Active() { return active; }

std::vector<std::string> MemoryFiles::NamesIn(const std::string& folder) const {
  std::vector<std::string> names;
  for (const auto& [path, bytes] : files) {
    // The folder part is the beginning of the path, so cutting off its length leaves the bare
    // name.
    if (FolderPart(path) == folder) names.push_back(path.substr(folder.size()));
  }
  return names;
}

}  // namespace textlog
