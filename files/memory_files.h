// Files held in memory instead of on disk, so that the fuzz targets run the
// operations thousands of times a second. Put in place with UseFiles
// (files.h): the read window, the atomic save and the file-system questions
// then see these files only. A file is read through the same window, chunk
// by chunk, and a save replaces its path's bytes at the commit, exactly where
// a real save renames. Every folder but the empty path exists; no file has a
// stamp.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/files.h"

namespace textlog {

class MemoryFiles final : public Files {
 public:
  std::map<std::string, std::string> files;  // path -> bytes

  std::string PathInUse(const std::string& path, PathUse use) override;
  bool FileExists(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  bool FolderExists(const std::string& path) override;
  void MakeFolders(const std::string& path) override;
  bool StampOfPath(const std::string& path, FileStamp* stamp) override;
  std::vector<std::string> FolderEntries(const std::string& folder) override;
  std::unique_ptr<FileReader> OpenForReading(const std::string& path, std::uint64_t* size) override;
  std::unique_ptr<SaveFile> StartSave(const std::string& path) override;
  // The file system's: a save in memory makes no system call (it does not
  // go through PutInPlace yet).
  SaveCalls& Calls() override;
};

}  // namespace textlog
