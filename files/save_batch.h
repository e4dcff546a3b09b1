// Many finished files put in place together.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "files/atomic_file.h"

namespace textlog {

// Puts finished files in place a batch at a time, for an operation that
// writes many: each file's write-back starts when it is added, and before
// the renames the batch's files are flushed to disk together, which costs a
// disk file system one journal commit instead of one per file. Each rename
// comes after its file is on disk, each folder is synced once after the
// renames. Files are put in place in the order added, exactly as if each
// were committed on its own: on the first failure the files before it are in
// place, it and those after it are dropped (their targets untouched, no
// temporary file left) and the failure is thrown.
class SaveBatch {
 public:
  // Up to this many files (or bytes) wait in a batch.
  static constexpr std::size_t kFiles = 64;
  static constexpr std::size_t kBytes = std::size_t{256} << 20;

  // `file` after its last write; puts the batch in place when it is full.
  void Add(std::unique_ptr<AtomicFile> file, std::size_t bytes);
  // Puts every file added so far in place, or throws as above.
  void Commit();

 private:
  std::vector<std::unique_ptr<AtomicFile>> files_;
  std::size_t bytes_ = 0;
};

}  // namespace textlog
