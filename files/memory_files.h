// Files held in memory instead of on disk, so that the fuzz targets run the
// operations thousands of times a second. Put in place with UseFiles
// (files.h): the read window, the atomic save and the file-system questions
// then see these files only.
//
// They are a small file system of their own: each file has an identity and
// a stamp (a counter that moves at every change), any number of names (the
// map `names`), and descriptors that hold the file itself, whatever is named
// later. Their SaveCalls (save_calls.h) make every call of a read and a save
// on them, so that a save in memory goes the way one on disk goes: a file
// without a name, written, named at the commit, swapped with the target
// (PutInPlace), judged after the swap when it replaces a log it read, and
// the file replaced put in the trash. The trash is a list of its own
// (`trash`), which always takes a file: these files stand for a desktop
// whose trash works, and a file kept beside its target would need the
// clock for its dated name and show among the names an operation lists.
// Every folder but the empty path exists; one process's saves never wait
// for one another here (the lock of saves is always had); a file is held
// open for writing while a descriptor that appends to it is open.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "files/files.h"

namespace textlog {

class MemorySaveCalls;

class MemoryFiles final : public Files {
 public:
  MemoryFiles();
  ~MemoryFiles() override;

  // A file in memory: its bytes and its identity.
  struct File {
    std::string bytes;
    std::uint64_t index = 0;
    std::int64_t modified = 0;  // moves at every change
    int writers = 0;            // descriptors open to append or write
    bool held = false;          // its lock (SaveCalls::Hold) is taken
  };
  // A file that went to the trash: the path it was known by, its bytes.
  struct Trashed {
    std::string original;
    std::string bytes;
  };

  // As a program that writes the file whole by name (a new file when none
  // is there), appends to it by name, or reads it.
  void Put(const std::string& path, std::string bytes);
  void Append(const std::string& path, const std::string& bytes);
  bool Has(const std::string& path) const;
  // The file's bytes; throws std::out_of_range when there is none.
  const std::string& Bytes(const std::string& path) const;
  // Every name, in order.
  std::vector<std::string> Names() const;
  // The files that went to the trash, in turn.
  std::vector<Trashed> Trash() const;

  std::string PathInUse(const std::string& path, PathUse use) override;
  bool FileExists(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  bool FolderExists(const std::string& path) override;
  void MakeFolders(const std::string& path) override;
  bool StampOfPath(const std::string& path, FileStamp* stamp) override;
  std::vector<std::string> FolderEntries(const std::string& folder, std::string_view start) override;
  SaveCalls& Calls() override;

 private:
  friend class MemorySaveCalls;
  // A new file (its identity the next one), unnamed.
  std::shared_ptr<File> NewFile();
  void Changed(File& file) { file.modified = ++clock_; }
  FileStamp StampOf(const File& file) const;

  mutable std::mutex mutex_;  // the writer thread of a save writes meanwhile
  std::map<std::string, std::shared_ptr<File>> names_;
  // The trash: the path each file was known by, the file (a program that
  // still has it open may still append to it).
  std::vector<std::pair<std::string, std::shared_ptr<File>>> trash_;
  std::uint64_t next_index_ = 1;
  std::int64_t clock_ = 0;
  std::unique_ptr<MemorySaveCalls> calls_;
};

}  // namespace textlog
