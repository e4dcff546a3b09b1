// Many finished files put in place together.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "files/atomic_file.h"

namespace textlog {

// Puts finished files in place a batch at a time, for an operation that
// writes many: each file's write-back starts when it is added, and before
// the renames the batch's files are flushed to disk together, which costs a
// disk file system one journal commit instead of one per file (and makes
// the renames of the batches before it durable). Each rename comes after its
// file is on disk; each folder is synced once, after the last batch (or a
// failure). Files are put in place in the order added, exactly as if each
// were committed on its own: on the first failure the files before it are in
// place, it and those after it are dropped (their targets untouched, no
// temporary file left) and the failure is thrown.
//
// A full batch is flushed and put in place by a thread of the batch's own
// while the caller writes the next one, where that pays (PlacingThreadPays),
// so that the disk's waits overlap the caller's work (a batch waits for the
// one before it). Its failure is thrown by the next Add that hands a batch
// over, or by Commit; the files added after it are dropped. That thread
// never asks the caller's progress meter: the last batch, which Commit puts
// in place itself, does (a stop is heard there, up to each swap).
class SaveBatch {
 public:
  // Up to this many files (or bytes) wait in a batch.
  static constexpr std::size_t kFiles = 64;
  static constexpr std::size_t kBytes = std::size_t{256} << 20;

  SaveBatch();
  // Waits for the batch being put in place and syncs the folders renamed
  // into; the files not yet handed over are dropped.
  ~SaveBatch();
  SaveBatch(const SaveBatch&) = delete;
  SaveBatch& operator=(const SaveBatch&) = delete;

  // `file` after its last write; hands the batch over when it is full, or
  // throws as above.
  void Add(std::unique_ptr<AtomicFile> file, std::size_t bytes);
  // Puts every file added so far in place, or throws as above.
  void Commit();

  // Tests: batches of `files` files (0: kFiles).
  static void SetFilesForTesting(std::size_t files);

 private:
  using Files = std::vector<std::unique_ptr<AtomicFile>>;
  struct Placer;
  // Hands the full batch to the placing thread (started with the first),
  // or puts it in place here where no thread is to be had.
  void HandOver();
  // Waits until the placing thread is done with its batch; throws its
  // failure.
  void Await();
  // Makes the renames made so far durable: syncs each folder renamed into.
  void SyncFolders();

  Files files_;
  std::size_t bytes_ = 0;
  std::vector<std::string> folders_;  // renamed into, not yet synced
  std::unique_ptr<Placer> placer_;
  int placing_pays_ = -1;  // PlacingThreadPays of the first batch's folder; -1: not asked yet
};

}  // namespace textlog
