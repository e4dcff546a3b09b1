// Files held in memory instead of on disk, so that the fuzz targets run the
// operations thousands of times a second. While a MemoryFiles object lives,
// the read window, the atomic save and the file-system questions see its
// files only: a file is read through the same window, chunk by chunk, and a
// save replaces its path's bytes at the commit, exactly where a real save
// renames. Every folder but the empty path exists. One at a time, on one
// thread.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace textlog {

class MemoryFiles {
 public:
  MemoryFiles();
  ~MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // The one in use, or null.
  static MemoryFiles* Active();

  // The names of the files directly in `folder` (as FolderPart gives it).
  std::vector<std::string> NamesIn(const std::string& folder) const;

  std::map<std::string, std::string> files;  // path -> bytes
};

}  // namespace textlog
