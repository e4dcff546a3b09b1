#include "files/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

#include "files/failure.h"
#include "files/file_attributes.h"
#include "files/files.h"

namespace textlog {

std::string_view FolderPart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

bool HasExtension(std::string_view path, std::string_view extension) { return path.ends_with(extension); }

namespace {

std::string FolderOrDot(const std::string& path) {
  const std::string folder(FolderPart(path));
  return folder.empty() ? "." : folder;
}

// A folder being read, closed when it goes; a FILE likewise.
struct CloseFolder {
  void operator()(DIR* dir) const { closedir(dir); }
};
using UniqueFolder = std::unique_ptr<DIR, CloseFolder>;
struct CloseStream {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueStream = std::unique_ptr<std::FILE, CloseStream>;

}  // namespace

// Nothing is virtualized here.
std::string SystemFiles::PathInUse(const std::string& path, PathUse) { return path; }
void SetVirtualStoreForTesting(const std::string&, const std::vector<std::string>&) {}

// The swap is one step (renameat2), or a plain rename over the target.
bool RestoreCutShortSwaps(const std::string&, bool) { return false; }
void SetSwapStepHookForTesting(std::function<void(SwapStep)>) {}
void SetFileSystemNameForTesting(const std::string&) {}

bool SystemFiles::FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool SystemFiles::SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return !a.empty() && !b.empty() && stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string FullPathOf(const std::string& path) {
  const std::string folder = FolderOrDot(path);
  const std::string name = path.substr(FolderPart(path).size());
  char real[PATH_MAX];
  if (name.empty() || name == "." || name == ".." || !realpath(folder.c_str(), real)) return path;
  const std::string full = real;
  return full + (full.back() == '/' ? "" : "/") + name;
}

bool SamePlace(const std::string& a, const std::string& b) { return a == b || FullPathOf(a) == FullPathOf(b); }

bool SystemFiles::FolderExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SystemFiles::MakeFolders(const std::string& path) {
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
}

std::error_code LastError() { return {errno, std::generic_category()}; }

int OpenForReading(const std::string& path, std::size_t* size) {
  // Without blocking: a FIFO would wait for a writer at the open itself.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) ThrowCannotOpen(path, LastError());
  struct stat st;
  if (fstat(fd.get(), &st) != 0) ThrowCannotOpen(path, LastError());
  if (!S_ISREG(st.st_mode)) {
    ThrowCannotOpen(path, S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory) : NotARegularFile());
  }
  posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  *size = static_cast<std::size_t>(st.st_size);
  return fd.Release();
}

int OpenExisting(const std::string& path, bool append) {
  return open(path.c_str(), (append ? O_WRONLY | O_APPEND : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

long long ReadAt(int fd, std::uint64_t offset, char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = pread(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long long ReadSome(int fd, char* data, std::size_t size) {
  const ssize_t n = read(fd, data, size);
  if (n < 0) return errno == EINTR ? -2 : -1;
  return n;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // nothing taken, nothing said
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FlushFile(int fd) { return fsync(fd) == 0; }

FlushResult FlushFileWatched(int fd, const std::function<bool()>& go_on) {
  struct stat st;
  if (fstat(fd, &st) != 0) return FlushResult::kFailed;
  // The write-back of the whole file is started first, then waited for a
  // piece at a time, so that the disk never waits for the next request.
  constexpr off_t kPiece = off_t{8} << 20;
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  for (off_t at = 0; at < st.st_size; at += kPiece) {
    if (!go_on()) return FlushResult::kStopped;
    sync_file_range(fd, at, kPiece, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  }
  if (!go_on()) return FlushResult::kStopped;
  return fsync(fd) == 0 ? FlushResult::kDone : FlushResult::kFailed;
}

bool CloseFile(int fd) { return close(fd) == 0; }

std::string SaveTarget(const std::string& given) {
  std::string path = given;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0) return path;
    target.resize(static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : std::string(FolderPart(path)) + target;
  }
  return path;  // a loop: KindOf tells
}

namespace {

// Where a process's descriptors are named (a file without a name is given
// one through it); "" in tests, as where /proc is not mounted.
std::string proc_fds = "/proc/self/fd/";
std::atomic<int> proc_fds_there{-1};  // not looked at yet

bool ProcFdsAvailable() {
  if (proc_fds_there.load() < 0) {
    struct stat st;
    proc_fds_there = !proc_fds.empty() && stat(proc_fds.c_str(), &st) == 0 ? 1 : 0;
  }
  return proc_fds_there.load() == 1;
}

// A named temporary file beside `target` (the system has no file without a
// name, or /proc cannot name one later), under its identity's name.
int CreateNamedTemp(const std::string& target, std::string* temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string first = SaveFileName(target, 0);
    UniqueFd fd(open(first.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd && errno == EEXIST) continue;
    if (!fd) return -1;
    struct stat st;
    const std::string named = SaveFileName(target, fstat(fd.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0);
    if (renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, named.c_str(), RENAME_NOREPLACE) != 0) {
      const int reason = errno;
      unlink(first.c_str());
      if (reason == EEXIST) continue;
      errno = reason;
      return -1;
    }
    *temp = named;
    return fd.Release();
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

int CreateTempBeside(const std::string& target, std::string* temp) {
  // A file too large for the process's limit (ulimit -f) fails its write
  // with EFBIG, as a full disk does, instead of ending the process.
  static const bool ignoring_size_limit = [] { return signal(SIGXFSZ, SIG_IGN) != SIG_ERR; }();
  (void)ignoring_size_limit;
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if ((exists && S_ISDIR(st.st_mode)) || target.empty() || target.back() == '/') {
    errno = EISDIR;
    return -1;
  }
  // A file without a name goes with the process, whatever ends it; where
  // the file system has none such, or no name could be given to it later
  // (no /proc), a hidden named one.
  UniqueFd fd;
  if (ProcFdsAvailable()) fd = UniqueFd(open(FolderOrDot(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  std::string name;
  if (!fd) {
    if (ProcFdsAvailable() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return -1;
    fd = UniqueFd(CreateNamedTemp(target, &name));
    if (!fd) return -1;
  }
  // The owner, mode, ACL and extended attributes the target has, or the
  // mode a newly created file would get; a target a plain write could not
  // change is refused here.
  if (!TakeOverAttributes(fd.get(), target)) {
    const int reason = errno;
    if (!name.empty()) unlink(name.c_str());
    errno = reason;
    return -1;
  }
  *temp = name;
  return fd.Release();
}

void SetProcFdsForTesting(const std::string& folder) {
  proc_fds = folder;
  proc_fds_there = -1;
}

bool NameTemp(int fd, const std::string& target, std::string* temp) {
  if (!temp->empty()) return true;
  const std::string self = proc_fds + std::to_string(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = SaveFileName(target, static_cast<std::uint64_t>(st.st_ino));
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      *temp = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool HoldFile(const std::string& path, int fd, bool, int* hold, bool* taken) {
  *hold = -1;
  *taken = false;
  UniqueFd own(fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!own) return false;
  if (flock(own.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  *taken = true;
  *hold = own.Release();
  return true;
}

bool LinkAside(const std::string& target, std::uint64_t identity, std::string* out) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = SaveFileName(target, identity);
    if (link(target.c_str(), name.c_str()) == 0) {
      *out = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool LinkAsNew(int fd, const std::string& temp, const std::string& target) {
  if (!temp.empty()) return false;
  const std::string self = proc_fds + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

namespace {

FileStamp StampFrom(const struct stat& st) {
  FileStamp stamp;
  stamp.volume = static_cast<std::uint64_t>(st.st_dev);
  stamp.index = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace

FileKind KindOf(const std::string& path, FileStamp* stamp) {
  struct stat st;
  if (path.empty()) return FileKind::kNone;
  if (stat(path.c_str(), &st) != 0) return errno == ELOOP ? FileKind::kOther : FileKind::kNone;
  if (!S_ISREG(st.st_mode)) return FileKind::kOther;
  if (stamp) *stamp = StampFrom(st);
  return FileKind::kRegular;
}

FileKind LookUpSaveTarget(const std::string& path, std::string* target, FileStamp* stamp) {
  *target = SaveTarget(path);
  return KindOf(*target, stamp);
}

bool StampOf(int fd, FileStamp* stamp) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *stamp = StampFrom(st);
  return true;
}

bool SystemFiles::StampOfPath(const std::string& path, FileStamp* stamp) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  *stamp = StampFrom(st);
  return true;
}

std::vector<std::string> SystemFiles::FolderEntries(const std::string& folder, std::string_view start) {
  std::vector<std::string> names;
  const UniqueFolder dir(opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name.starts_with(start)) names.push_back(name);
  }
  return names;
}

SwapResult SwapInto(const std::string& temp, const std::string& target, bool may_create, std::string* out) {
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    *out = temp;
    return SwapResult::kSwapped;
  }
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return SwapResult::kUnsupported;
  if (errno != ENOENT || access(temp.c_str(), F_OK) != 0) return SwapResult::kFailed;
  if (!may_create) return SwapResult::kGone;
  // No target: the new file takes the name, unless one has come meanwhile.
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return SwapResult::kNew;
  if (errno == EEXIST) return SwapInto(temp, target, may_create, out);
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return SwapResult::kUnsupported;
  return SwapResult::kFailed;
}

ReplaceResult ReplaceWith(const std::string& temp, const std::string& target) {
  return rename(temp.c_str(), target.c_str()) == 0 ? ReplaceResult::kDone : ReplaceResult::kFailed;
}

namespace {

// Some process (as far as this user may see them) has the file `dev`/`ino`
// open with a descriptor whose flags say it writes.
bool WritersOf(dev_t dev, ino_t ino) {
  const UniqueFolder processes(opendir("/proc"));
  if (!processes) return false;
  bool held = false;
  while (const dirent* process = readdir(processes.get())) {
    if (held) break;
    if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
    const std::string folder = std::string("/proc/") + process->d_name;
    const UniqueFolder fds(opendir((folder + "/fd").c_str()));
    if (!fds) continue;
    while (const dirent* fd = readdir(fds.get())) {
      if (fd->d_name[0] == '.') continue;
      struct stat st;
      if (stat((folder + "/fd/" + fd->d_name).c_str(), &st) != 0 || st.st_dev != dev || st.st_ino != ino) continue;
      const UniqueStream info(std::fopen((folder + "/fdinfo/" + fd->d_name).c_str(), "r"));
      if (!info) continue;
      char line[128];
      while (std::fgets(line, sizeof line, info.get())) {
        unsigned long flags = 0;
        if (std::sscanf(line, "flags: %lo", &flags) == 1 && (flags & O_ACCMODE) != O_RDONLY) held = true;
      }
      if (held) break;
    }
  }
  return held;
}

}  // namespace

bool HeldOpenForWriting(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A read lease is refused (EAGAIN) exactly while some descriptor of any
  // process has the file open for writing. It is let go at once; a writer
  // that opens meanwhile waits those microseconds, and the signal that
  // would tell of it is one that is ignored unless handled.
  fcntl(fd.get(), F_SETSIG, SIGURG);
  if (fcntl(fd.get(), F_SETLEASE, F_RDLCK) == 0) {
    fcntl(fd.get(), F_SETLEASE, F_UNLCK);
    return false;
  }
  if (errno == EAGAIN) return true;
  // No lease to be had (a file of another user, a network file system):
  // every process's open files are looked at.
  return WritersOf(st.st_dev, st.st_ino);
}

bool TryLockSaves(const std::string& target, std::intptr_t* lock) {
  *lock = -1;
  UniqueFd folder(open(FolderOrDot(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return true;
  if (flock(folder.get(), LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
  *lock = folder.Release();
  return true;
}

void UnlockSaves(std::intptr_t lock) {
  UniqueFd folder(static_cast<int>(lock));  // closed, which lets go of the lock
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

std::string MachineTag() {
  static const std::string tag = [] {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return TagOfName(name);
  }();
  return tag;
}

std::int64_t SecondsSinceChange(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return -1;
  // A rename changes the change time, a write both.
  const std::time_t changed = std::max(st.st_mtime, st.st_ctime);
  return static_cast<std::int64_t>(std::time(nullptr) - changed);
}

std::int64_t SecondsSinceWritten(const FileStamp& stamp) {
  return static_cast<std::int64_t>(std::time(nullptr)) - stamp.modified / 1000000000;
}

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

bool ProcessRunning(unsigned long id) {
  return id > 0 && id <= static_cast<unsigned long>(INT_MAX) && (kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
}

// Reading the input and copying into the page cache overlap: a thread and
// its hand-overs cost microseconds.
bool WriterThreadPays() { return true; }

// The disk's waits (the flush of each batch, the renames) overlap the
// reading of the next pieces: a split of 500 MB into 906 pieces on ext4 went
// from 1.77 to 1.10 times `cat; sync` (bench/run.sh, the disk row). A file
// system in memory has no such waits, and there the thread's hand-overs
// cost a tenth of the split (91 pieces in tmpfs).
bool PlacingThreadPays(const std::string& folder) {
  struct statfs fs;
  if (statfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return true;
  constexpr decltype(fs.f_type) kTmpfs = 0x01021994, kRamfs = static_cast<decltype(fs.f_type)>(0x858458f6);
  return fs.f_type != kTmpfs && fs.f_type != kRamfs;
}

long long CopyRange(int from, std::uint64_t offset, int to, std::size_t size) {
  for (;;) {
    auto at = static_cast<off_t>(offset);
    const ssize_t n = copy_file_range(from, &at, to, nullptr, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// Not here: the scan reads every byte of the log anyway, and on two
// processors the kernel's copy of the kept runs beside it took longer than
// writing them from what was read (500 MB in tmpfs, every game kept: 1.15
// of cat against 0.94; merge 1.11 against 0.84).
bool CopyRangePays() { return false; }

void StartWriteBack(int fd) { sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

bool SyncFileSystem(int fd) { return syncfs(fd) == 0; }

void SyncFolder(const std::string& folder) {
  const UniqueFd dir(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) fsync(dir.get());
}

}  // namespace textlog
