#include "files/save_batch.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "files/file_system.h"
#include "files/files.h"

namespace textlog {
namespace {

std::size_t batch_files = SaveBatch::kFiles;

// Puts `files` in place in turn, each after it is on disk, or throws the
// first failure (the files after it are dropped with `files`). The folders
// renamed into are added to `folders`, for the caller to sync.
void PutBatchInPlace(std::vector<std::unique_ptr<AtomicFile>>& files, std::vector<std::string>* folders) {
  if (files.empty()) return;
  files.back()->Settle();
  // One flush of the file system for all files in a folder, instead of one
  // per file (each of which waits for the disk on its own); the first file
  // of each folder asks for it.
  std::vector<std::string> flushing;
  std::vector<bool> flushed;  // of each folder
  for (auto& file : files) {
    const std::string folder = file->Folder();
    const auto at = std::find(flushing.begin(), flushing.end(), folder);
    const std::size_t k = static_cast<std::size_t>(at - flushing.begin());
    if (at == flushing.end()) {
      flushing.push_back(folder);
      flushed.push_back(file->FlushFileSystem());
      if (std::find(folders->begin(), folders->end(), folder) == folders->end()) folders->push_back(folder);
    }
    if (flushed[k]) file->MarkFlushed();
  }
  for (auto& file : files) {
    file->FinishCommit(false);
    file.reset();
  }
}

}  // namespace

// The placing thread puts the batch handed to it in place and waits for the
// next; after a failure it keeps it for the owner to throw.
struct SaveBatch::Placer {
  std::mutex mutex;
  std::condition_variable changed;
  Files batch;
  bool busy = false;  // `batch` is handed over and not yet in place
  std::vector<std::string> folders;  // renamed into, not yet synced
  bool stop = false;
  std::exception_ptr failure;
  std::thread thread;

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return busy || stop; });
      if (!busy) break;
      Files files = std::move(batch);
      lock.unlock();
      std::exception_ptr failed;
      try {
        PutBatchInPlace(files, &folders);
      } catch (...) {
        failed = std::current_exception();
      }
      files.clear();  // the files after a failure, dropped
      lock.lock();
      failure = failed;
      busy = false;
      changed.notify_all();
    }
  }
};

SaveBatch::SaveBatch() = default;

SaveBatch::~SaveBatch() {
  if (!placer_) return;
  {
    std::lock_guard lock(placer_->mutex);
    placer_->stop = true;
    placer_->changed.notify_all();
  }
  placer_->thread.join();
  SyncFolders();
}

void SaveBatch::SetFilesForTesting(std::size_t files) { batch_files = files > 0 ? files : kFiles; }

void SaveBatch::Add(std::unique_ptr<AtomicFile> file, std::size_t bytes) {
  // The file before has had the time this one took to be written.
  if (!files_.empty()) files_.back()->Settle();
  files_.push_back(std::move(file));
  bytes_ += bytes;
  if (files_.size() >= batch_files || bytes_ >= kBytes) HandOver();
}

void SaveBatch::HandOver() {
  Files files;
  files.swap(files_);
  bytes_ = 0;
  files.back()->Settle();
  if (placing_pays_ < 0) placing_pays_ = PlacingThreadPays(std::string(FolderPart(files.front()->path())));
  if (!placing_pays_) {
    PutBatchInPlace(files, &folders_);  // here and now
    return;
  }
  if (!placer_) {
    try {
      auto placer = std::make_unique<Placer>();
      placer->thread = std::thread(&Placer::Run, placer.get());
      placer_ = std::move(placer);
    } catch (const std::system_error&) {
      PutBatchInPlace(files, &folders_);  // no thread to be had: here and now
      return;
    }
  }
  Await();  // (a failure before drops `files`)
  // The meter is asked from the caller's thread alone.
  for (auto& file : files) file->ReportTo(nullptr);
  std::lock_guard lock(placer_->mutex);
  placer_->batch = std::move(files);
  placer_->busy = true;
  placer_->changed.notify_all();
}

void SaveBatch::Await() {
  if (!placer_) return;
  std::unique_lock lock(placer_->mutex);
  placer_->changed.wait(lock, [this] { return !placer_->busy; });
  if (placer_->failure) std::rethrow_exception(placer_->failure);
}

void SaveBatch::Commit() {
  Files files;
  files.swap(files_);
  bytes_ = 0;
  try {
    Await();  // the batches before first, and their failure (`files` dropped)
    PutBatchInPlace(files, &folders_);
  } catch (...) {
    SyncFolders();  // the renames done before the failure
    throw;
  }
  SyncFolders();
}

void SaveBatch::SyncFolders() {
  if (placer_) {
    std::lock_guard lock(placer_->mutex);
    for (std::string& folder : placer_->folders) {
      if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(std::move(folder));
    }
    placer_->folders.clear();
  }
  for (const std::string& folder : folders_) CurrentFiles().Calls().SyncFolder(folder);
  folders_.clear();
}

}  // namespace textlog
