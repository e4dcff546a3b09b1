#include "files/memory_files.h"

#include <algorithm>
#include <cstring>

#include "files/failure.h"

namespace textlog {
namespace {

// Reads a file's bytes where they are in the map: a save to the same path
// meanwhile shows through.
class MemoryReader final : public FileReader {
 public:
  explicit MemoryReader(const std::string& bytes) : bytes_(bytes) {}
  long long Read(char* data, std::size_t size) override {
    // (A save to the path meanwhile may have made the file shorter.)
    const std::size_t n = read_ < bytes_.size() ? std::min(size, bytes_.size() - read_) : 0;
    std::memcpy(data, bytes_.data() + read_, n);
    read_ += n;
    return static_cast<long long>(n);
  }
  long long ReadAt(std::uint64_t offset, char* data, std::size_t size) override {
    const std::size_t n = offset < bytes_.size() ? std::min<std::size_t>(size, bytes_.size() - offset) : 0;
    if (n > 0) std::memcpy(data, bytes_.data() + offset, n);
    return static_cast<long long>(n);
  }
  bool OnDisk() const override { return false; }
  bool Stamp(FileStamp*) override { return false; }
  // A save copies from the bytes in memory (SaveFile::Copy).
  bool MayCopy() const override { return true; }

 private:
  const std::string& bytes_;
  std::size_t read_ = 0;
};

// The bytes gather here and replace the path's at the commit.
class MemorySave final : public SaveFile {
 public:
  MemorySave(std::map<std::string, std::string>& files, const std::string& path) : files_(files), target_(path) {}
  const std::string& Target() const override { return target_; }
  // A path that ends in "/" names a folder: refused, without a reason.
  bool CreateTemp(std::error_code*) override { return target_.back() != '/'; }
  bool Write(const char* data, std::size_t size, std::error_code*) override {
    bytes_.append(data, size);
    return true;
  }
  void PutAtTarget(const SaveCommit&) override { files_[target_] = std::move(bytes_); }

 private:
  std::map<std::string, std::string>& files_;
  std::string target_;
  std::string bytes_;
};

}  // namespace

std::string MemoryFiles::PathInUse(const std::string& path, PathUse) { return path; }
bool MemoryFiles::FileExists(const std::string& path) { return files.count(path) > 0; }
bool MemoryFiles::SameFile(const std::string& a, const std::string& b) { return a == b && FileExists(a); }
bool MemoryFiles::FolderExists(const std::string& path) { return !path.empty(); }
void MemoryFiles::MakeFolders(const std::string&) {}
bool MemoryFiles::StampOfPath(const std::string&, FileStamp*) { return false; }

std::vector<std::string> MemoryFiles::FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& [path, bytes] : files) {
    if (FolderPart(path) == folder) names.push_back(path.substr(folder.size()));
  }
  return names;
}

std::unique_ptr<FileReader> MemoryFiles::OpenForReading(const std::string& path, std::uint64_t* size) {
  const auto file = files.find(path);
  if (file == files.end()) ThrowCannotOpen(path);
  *size = file->second.size();
  return std::make_unique<MemoryReader>(file->second);
}

SaveCalls& MemoryFiles::Calls() {
  static SystemSaveCalls calls;
  return calls;
}

std::unique_ptr<SaveFile> MemoryFiles::StartSave(const std::string& path) {
  return std::make_unique<MemorySave>(files, path);
}

}  // namespace textlog
