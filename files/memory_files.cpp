#include "files/memory_files.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "files/failure.h"

namespace textlog {
namespace {

std::error_code Error(std::errc code) { return std::make_error_code(code); }

}  // namespace

// The calls of a read and a save, made on the files in memory: a table of
// descriptors, each holding its file.
class MemorySaveCalls final : public SaveCalls {
 public:
  explicit MemorySaveCalls(MemoryFiles& files) : files_(files) {}

  std::error_code OpenToRead(const std::string& path, int* fd, std::uint64_t* size) override {
    std::lock_guard lock(files_.mutex_);
    const auto file = Named(path);
    if (!file) return Error(std::errc::no_such_file_or_directory);
    *size = file->bytes.size();
    *fd = Open(file, Kind::kRead);
    return {};
  }
  std::error_code Read(int fd, char* data, std::size_t size, long long* n) override {
    std::lock_guard lock(files_.mutex_);
    Descriptor* d = Find(fd);
    if (!d) return Error(std::errc::bad_file_descriptor);
    const std::string& bytes = d->file->bytes;
    const std::size_t got = d->position < bytes.size() ? std::min(size, bytes.size() - d->position) : 0;
    if (got > 0) std::memcpy(data, bytes.data() + d->position, got);
    d->position += got;
    *n = static_cast<long long>(got);
    return {};
  }
  std::error_code CreateTemp(const std::string& target, int* fd, std::string* temp) override {
    // A path that ends in "/" names a folder: no file is made there.
    if (target.empty() || target.back() == '/') return Error(std::errc::is_a_directory);
    std::lock_guard lock(files_.mutex_);
    temp->clear();  // none: named at the commit
    *fd = Open(files_.NewFile(), Kind::kWrite);
    return {};
  }
  std::error_code Write(int fd, const char* data, std::size_t size) override {
    std::lock_guard lock(files_.mutex_);
    Descriptor* d = Find(fd);
    if (!d || d->kind == Kind::kRead || d->kind == Kind::kHold) return Error(std::errc::bad_file_descriptor);
    d->file->bytes.append(data, size);
    files_.Changed(*d->file);
    return {};
  }
  std::error_code Flush(int fd, const std::function<bool()>&, bool* stopped) override {
    *stopped = false;
    std::lock_guard lock(files_.mutex_);
    return Find(fd) ? std::error_code() : Error(std::errc::bad_file_descriptor);
  }
  std::error_code Stamp(int fd, FileStamp* stamp) override {
    std::lock_guard lock(files_.mutex_);
    Descriptor* d = Find(fd);
    if (!d) return Error(std::errc::bad_file_descriptor);
    *stamp = files_.StampOf(*d->file);
    return {};
  }
  std::error_code LinkAsNew(int fd, const std::string& temp, const std::string& target) override {
    std::lock_guard lock(files_.mutex_);
    Descriptor* d = Find(fd);
    if (!d) return Error(std::errc::bad_file_descriptor);
    if (!temp.empty() || files_.names_.count(target) > 0) return Error(std::errc::file_exists);
    files_.names_[target] = d->file;
    return {};
  }
  std::error_code NameTemp(int fd, const std::string& target, std::string* temp) override {
    std::lock_guard lock(files_.mutex_);
    Descriptor* d = Find(fd);
    if (!d) return Error(std::errc::bad_file_descriptor);
    if (!temp->empty()) return {};
    std::string name;
    do {
      name = SaveFileName(target, d->file->index);
    } while (files_.names_.count(name) > 0);
    files_.names_[name] = d->file;
    *temp = name;
    return {};
  }
  std::error_code Close(int fd) override {
    std::lock_guard lock(files_.mutex_);
    Descriptor* d = Find(fd);
    if (!d) return Error(std::errc::bad_file_descriptor);
    if (d->kind == Kind::kWrite || d->kind == Kind::kAppend) --d->file->writers;
    if (d->kind == Kind::kHold) d->file->held = false;
    d->file.reset();
    return {};
  }
  std::error_code Lock(const std::string&, std::intptr_t* lock, bool* taken) override {
    *lock = 0;
    *taken = true;
    return {};
  }
  void Unlock(std::intptr_t) override {}
  std::error_code HeldOpenForWriting(const std::string& path, bool* held) override {
    std::lock_guard lock(files_.mutex_);
    const auto file = Named(path);
    *held = file && file->writers > 0;
    return {};
  }
  std::error_code Hold(const std::string& path, int fd, bool, int* hold, bool* taken) override {
    std::lock_guard lock(files_.mutex_);
    *hold = -1;
    *taken = false;
    std::shared_ptr<MemoryFiles::File> file;
    if (fd >= 0) {
      if (Descriptor* d = Find(fd)) file = d->file;
    } else {
      file = Named(path);
    }
    if (!file) return Error(std::errc::no_such_file_or_directory);
    if (file->held) return {};
    file->held = true;
    *hold = Open(file, Kind::kHold);
    *taken = true;
    return {};
  }
  std::error_code StampOfPath(const std::string& path, FileStamp* stamp) override {
    std::lock_guard lock(files_.mutex_);
    const auto file = Named(path);
    if (!file) return Error(std::errc::no_such_file_or_directory);
    *stamp = files_.StampOf(*file);
    return {};
  }
  std::error_code Swap(const std::string& temp, const std::string& target, bool may_create, std::string* out,
                       SwapResult* result) override {
    std::lock_guard lock(files_.mutex_);
    *result = SwapResult::kFailed;
    const auto from = files_.names_.find(temp);
    if (from == files_.names_.end()) return Error(std::errc::no_such_file_or_directory);
    const auto to = files_.names_.find(target);
    if (to != files_.names_.end()) {
      std::swap(from->second, to->second);
      *out = temp;
      *result = SwapResult::kSwapped;
      return {};
    }
    if (!may_create) {
      *result = SwapResult::kGone;
      return {};
    }
    files_.names_[target] = from->second;
    files_.names_.erase(from);
    *result = SwapResult::kNew;
    return {};
  }
  std::error_code Replace(const std::string& temp, const std::string& target, ReplaceResult* result) override {
    std::lock_guard lock(files_.mutex_);
    *result = ReplaceResult::kFailed;
    const auto from = files_.names_.find(temp);
    if (from == files_.names_.end()) return Error(std::errc::no_such_file_or_directory);
    if (temp != target) {
      files_.names_[target] = from->second;
      files_.names_.erase(temp);
    }
    *result = ReplaceResult::kDone;
    return {};
  }
  std::error_code LinkAside(const std::string& target, std::uint64_t identity, std::string* out) override {
    std::lock_guard lock(files_.mutex_);
    const auto file = Named(target);
    if (!file) return Error(std::errc::no_such_file_or_directory);
    std::string name;
    do {
      name = SaveFileName(target, identity);
    } while (files_.names_.count(name) > 0);
    files_.names_[name] = file;
    *out = name;
    return {};
  }
  std::error_code OpenExisting(const std::string& path, bool append, int* fd) override {
    std::lock_guard lock(files_.mutex_);
    const auto file = Named(path);
    if (!file) return Error(std::errc::no_such_file_or_directory);
    *fd = Open(file, append ? Kind::kAppend : Kind::kRead);
    return {};
  }
  std::error_code ReadAt(int fd, std::uint64_t offset, char* data, std::size_t size, std::size_t* n) override {
    std::lock_guard lock(files_.mutex_);
    Descriptor* d = Find(fd);
    if (!d) return Error(std::errc::bad_file_descriptor);
    const std::string& bytes = d->file->bytes;
    *n = offset < bytes.size() ? static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - offset)) : 0;
    if (*n > 0) std::memcpy(data, bytes.data() + offset, *n);
    return {};
  }
  std::error_code CopyRange(int from, std::uint64_t offset, int to, std::size_t size, std::size_t* n) override {
    std::lock_guard lock(files_.mutex_);
    Descriptor* in = Find(from);
    Descriptor* out = Find(to);
    if (!in || !out || out->kind == Kind::kRead || out->kind == Kind::kHold) return Error(std::errc::bad_file_descriptor);
    const std::string& bytes = in->file->bytes;
    *n = offset < bytes.size() ? static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - offset)) : 0;
    if (*n == 0) return {};
    if (in->file == out->file) return Error(std::errc::invalid_argument);
    out->file->bytes.append(bytes, static_cast<std::size_t>(offset), *n);
    files_.Changed(*out->file);
    return {};
  }
  std::error_code Trash(const std::string& file, const std::string& original, TrashResult* result) override {
    std::lock_guard lock(files_.mutex_);
    *result = ToTrash(file, original) ? TrashResult::kTrashed : TrashResult::kFailed;
    return *result == TrashResult::kTrashed ? std::error_code() : Error(std::errc::no_such_file_or_directory);
  }
  std::error_code PutAside(const std::string& file, const std::string& original, std::string* kept,
                           AsideResult* result) override {
    std::lock_guard lock(files_.mutex_);
    if (ToTrash(file, original)) {
      *result = AsideResult::kTrashed;
      return {};
    }
    *kept = file;
    *result = AsideResult::kLeft;
    return Error(std::errc::no_such_file_or_directory);
  }
  std::error_code Remove(const std::string& path) override {
    std::lock_guard lock(files_.mutex_);
    files_.names_.erase(path);
    return {};
  }
  FileKind LookUpSaveTarget(const std::string& path, std::string* target, FileStamp* stamp) override {
    std::lock_guard lock(files_.mutex_);
    *target = path;
    const auto file = Named(path);
    if (!file) return FileKind::kNone;
    *stamp = files_.StampOf(*file);
    return FileKind::kRegular;
  }
  // No links to follow, and a path names one place as spelt.
  std::string SaveTarget(const std::string& path) override { return path; }
  bool SamePlace(const std::string& a, const std::string& b) override { return a == b; }
  std::string FullPathOf(const std::string& path) override { return path; }
  // The swap is one step: nothing is ever cut short.
  bool RestoreCutShortSwaps(const std::string&, bool) override { return false; }
  void StartWriteBack(int) override {}
  bool SyncFileSystem(int) override { return true; }
  void SyncFolder(const std::string&) override {}
  // A copy is an append from one string to another, and the fuzzers thus
  // run the copies of runs too.
  bool CopyRangePays() override { return true; }
  int UnfinishedLineWaitMs() override { return 0; }

 private:
  enum class Kind { kRead, kWrite, kAppend, kHold };
  struct Descriptor {
    std::shared_ptr<MemoryFiles::File> file;
    Kind kind = Kind::kRead;
    std::size_t position = 0;  // of Read
  };

  std::shared_ptr<MemoryFiles::File> Named(const std::string& path) const {
    const auto at = files_.names_.find(path);
    return at == files_.names_.end() ? nullptr : at->second;
  }
  // An open descriptor; null when `fd` names none (closed or never made).
  Descriptor* Find(int fd) {
    const std::size_t at = static_cast<std::size_t>(fd) - kFirstFd;
    if (fd < kFirstFd || at >= descriptors_.size() || !descriptors_[at].file) return nullptr;
    return &descriptors_[at];
  }
  int Open(std::shared_ptr<MemoryFiles::File> file, Kind kind) {
    if (kind == Kind::kWrite || kind == Kind::kAppend) ++file->writers;
    descriptors_.push_back(Descriptor{std::move(file), kind, 0});
    return kFirstFd + static_cast<int>(descriptors_.size() - 1);
  }
  // The file named `path` into the trash, as known by `original`.
  bool ToTrash(const std::string& path, const std::string& original) {
    const auto at = files_.names_.find(path);
    if (at == files_.names_.end()) return false;
    files_.trash_.emplace_back(original, std::move(at->second));
    files_.names_.erase(at);
    return true;
  }

  MemoryFiles& files_;
  // Descriptor kFirstFd + i is the i-th opened; a closed one holds no file.
  // (Never used again: the files of one test or one fuzz input open few.)
  static constexpr int kFirstFd = 3;
  std::vector<Descriptor> descriptors_;
};

MemoryFiles::MemoryFiles() : calls_(std::make_unique<MemorySaveCalls>(*this)) {}
MemoryFiles::~MemoryFiles() = default;

std::shared_ptr<MemoryFiles::File> MemoryFiles::NewFile() {
  auto file = std::make_shared<File>();
  file->index = next_index_++;
  Changed(*file);
  return file;
}

FileStamp MemoryFiles::StampOf(const File& file) const {
  FileStamp stamp;
  stamp.volume = 1;
  stamp.index = file.index;
  stamp.size = file.bytes.size();
  stamp.modified = file.modified;
  return stamp;
}

void MemoryFiles::Put(const std::string& path, std::string bytes) {
  std::lock_guard lock(mutex_);
  std::shared_ptr<File>& file = names_[path];
  if (!file) file = NewFile();
  file->bytes = std::move(bytes);
  Changed(*file);
}

void MemoryFiles::Append(const std::string& path, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  std::shared_ptr<File>& file = names_[path];
  if (!file) file = NewFile();
  file->bytes += bytes;
  Changed(*file);
}

bool MemoryFiles::Has(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return names_.count(path) > 0;
}

const std::string& MemoryFiles::Bytes(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return names_.at(path)->bytes;
}

std::vector<std::string> MemoryFiles::Names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, file] : names_) names.push_back(name);
  return names;
}

std::vector<MemoryFiles::Trashed> MemoryFiles::Trash() const {
  std::lock_guard lock(mutex_);
  std::vector<Trashed> trash;
  for (const auto& [original, file] : trash_) trash.push_back({original, file->bytes});
  return trash;
}

std::string MemoryFiles::PathInUse(const std::string& path, PathUse) { return path; }
bool MemoryFiles::FileExists(const std::string& path) { return Has(path); }

bool MemoryFiles::SameFile(const std::string& a, const std::string& b) {
  std::lock_guard lock(mutex_);
  const auto x = names_.find(a), y = names_.find(b);
  return x != names_.end() && y != names_.end() && x->second == y->second;
}

bool MemoryFiles::FolderExists(const std::string& path) { return !path.empty(); }
void MemoryFiles::MakeFolders(const std::string&) {}

bool MemoryFiles::StampOfPath(const std::string& path, FileStamp* stamp) {
  std::lock_guard lock(mutex_);
  const auto at = names_.find(path);
  if (at == names_.end()) return false;
  *stamp = StampOf(*at->second);
  return true;
}

std::vector<std::string> MemoryFiles::FolderEntries(const std::string& folder, std::string_view start) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [path, file] : names_) {
    if (FolderPart(path) == folder && std::string_view(path).substr(folder.size()).starts_with(start)) {
      names.push_back(path.substr(folder.size()));
    }
  }
  return names;
}

SaveCalls& MemoryFiles::Calls() { return *calls_; }

}  // namespace textlog
