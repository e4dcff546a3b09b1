#include "files/save_batch.h"

#include <algorithm>
#include <string>

#include "files/files.h"

namespace textlog {

void SaveBatch::Add(std::unique_ptr<AtomicFile> file, std::size_t bytes) {
  // The file before has had the time this one took to be written.
  if (!files_.empty()) files_.back()->Settle();
  files_.push_back(std::move(file));
  bytes_ += bytes;
  if (files_.size() >= kFiles || bytes_ >= kBytes) Commit();
}

void SaveBatch::Commit() {
  std::vector<std::unique_ptr<AtomicFile>> files;
  files.swap(files_);
  bytes_ = 0;
  if (!files.empty()) files.back()->Settle();
  // One flush of the file system for all files in a folder, instead of one
  // per file (each of which waits for the disk on its own); the first file
  // of each folder asks for it.
  std::vector<std::string> folders;
  std::vector<bool> flushed;  // of each folder
  for (auto& file : files) {
    const std::string folder = file->Folder();
    const auto at = std::find(folders.begin(), folders.end(), folder);
    const std::size_t k = static_cast<std::size_t>(at - folders.begin());
    if (at == folders.end()) {
      folders.push_back(folder);
      flushed.push_back(file->FlushFileSystem());
    }
    if (flushed[k]) file->MarkFlushed();
  }
  const auto sync_folders = [&folders] {
    for (const std::string& folder : folders) CurrentFiles().Calls().SyncFolder(folder);
  };
  try {
    for (auto& file : files) {
      file->FinishCommit(false);
      file.reset();
    }
  } catch (...) {
    sync_folders();  // the renames done before the failure
    throw;           // the files after it go with `files`
  }
  sync_folders();
}

}  // namespace textlog
