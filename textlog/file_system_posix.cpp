/*
 * Carries out the file operations on Linux with plain descriptors and errno. A save finds its real
 * target with SaveTarget, fills the file CreateTempBeside makes, flushes and closes it, and
 * ReplaceWith renames it over the target. HoldForReplace before the rename and ReleaseAfterReplace
 * after it keep the old file reachable, so that late appends by another program reach the new one.
 * While MemoryFiles is active, existence checks and listings are answered without the disk, and
 * stamps and write-holder checks report nothing.
 */
#include "textlog/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

#include "textlog/failure.h"
#include "textlog/memory_files.h"

namespace textlog {

// The slash stays in the result, so a name can be appended directly: "logs/a.txt" gives "logs/",
// and "a.txt" gives an empty part, which leaves the name relative to the current folder.
std::string_view FolderPart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Nothing is virtualized here.
std::string PathInUse(const std::string& path, PathUse) { return path; }
void SetVirtualStoreForTesting(const std::string&, const std::vector<std::string>&) {}

// stat follows symbolic links, so a dangling link counts as missing, while a device or pipe counts
// as a file.
bool FileExists(const std::string& path) {
  if (MemoryFiles* memory = MemoryFiles::Active()) return memory->files.count(path) > 0;
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  if (MemoryFiles::Active()) return a == b && FileExists(a);
  struct stat sa, sb;
  return !a.empty() && !b.empty() && stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FolderExists(const std::string& path) {
  if (MemoryFiles::Active()) return !path.empty();
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeFolders(const std::string& path) {
  if (path.empty() || MemoryFiles::Active()) return;
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
}

// Any later system call may overwrite errno, so this has to be called before cleanup such as
// close.
std::error_code LastError() { return {errno, std::generic_category()}; }

int OpenForReading(const std::string& path, std::size_t* size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowCannotOpen(path, LastError());
  struct stat st;
  // Opening a folder read-only succeeds on Linux, so folders have to be turned away here. Asking
  // the descriptor rather than the path examines the very file that was opened.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const std::error_code reason = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory) : LastError();
    close(fd);
    ThrowCannotOpen(path, reason);
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  *size = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  return fd;
}

long long ReadSome(int fd, char* data, std::size_t size) {
  const ssize_t n = read(fd, data, size);
  if (n < 0) return errno == EINTR ? -2 : -1;
  return n;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    // A signal that arrives before anything was written is no failure; the same bytes are tried
    // again. A short write moves data and size on, and the loop sends the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FlushFile(int fd) { return fsync(fd) == 0; }

bool CloseFile(int fd) { return close(fd) == 0; }

std::string SaveTarget(const std::string& given) {
  std::string path = given;
  // The hop limit ends a chain of links that points back to itself; the path reached by then is
  // returned.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // Some links, such as those under /proc, report size 0, so PATH_MAX is used as the buffer size
    // for them.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0) return path;
    target.resize(static_cast<std::size_t>(n));
    // A relative link counts from the folder holding the link, not from the current folder:
    // /a/b/log pointing to ../c.txt becomes /a/b/../c.txt.
    path = target[0] == '/' ? target : std::string(FolderPart(path)) + target;
  }
  return path;
}

namespace {

// The mask can only be read by setting it, so it is set to 0 and put back at once.
mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

int CreateTempBeside(const std::string& target, std::string* temp) {
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if ((exists && S_ISDIR(st.st_mode)) || target.empty() || target.back() == '/') {
    errno = EISDIR;
    return -1;
  }
  // The temporary file has to share the target's folder because rename cannot move a file across
  // file systems. mkostemp replaces the six X's in place, so name holds the real path afterwards.
  std::string name = std::string(FolderPart(target)) + ".pokunari-save-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // mkostemp makes the file 0600; give it the mode the target has, or the
  // one a newly created file would get.
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (fchmod(fd, mode) != 0) {
    close(fd);
    unlink(name.c_str());
    return -1;
  }
  if (exists && geteuid() == 0) {
    // Best effort: keep the owner when running with the rights to do so.
    [[maybe_unused]] int ignored = fchown(fd, st.st_uid, st.st_gid);
  }
  *temp = name;
  return fd;
}

namespace {

FileStamp StampFrom(const struct stat& st) {
  FileStamp stamp;
  stamp.volume = static_cast<std::uint64_t>(st.st_dev);
  stamp.index = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  // Seconds and nanoseconds become one count of nanoseconds: 2 s and 5 ns give 2000000005. Two
  // writes within the same second can thus still differ.
  stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace

bool StampOf(int fd, FileStamp* stamp) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *stamp = StampFrom(st);
  return true;
}

bool StampOfPath(const std::string& path, FileStamp* stamp) {
  struct stat st;
  if (path.empty() || MemoryFiles::Active() || stat(path.c_str(), &st) != 0) return false;
  *stamp = StampFrom(st);
  return true;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (MemoryFiles* memory = MemoryFiles::Active()) return memory->NamesIn(folder);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// rename swaps the name in one step: others see either the old file or the complete new one, and a
// failure leaves the target as it was. kBusy is not used here.
ReplaceResult ReplaceWith(const std::string& temp, const std::string& target) {
  return rename(temp.c_str(), target.c_str()) == 0 ? ReplaceResult::kDone : ReplaceResult::kFailed;
}

namespace {

// Some process (as far as this user may see them) has the file `dev`/`ino`
// open with a descriptor whose flags say it writes.
bool WritersOf(dev_t dev, ino_t ino) {
  // Walks the numeric entries of /proc, which are the processes, and every descriptor listed in
  // their fd folders. Processes whose folder this user may not open are skipped, so false means
  // that no writer was visible, not that none exists.
  DIR* processes = opendir("/proc");
  if (!processes) return false;
  bool held = false;
  while (const dirent* process = readdir(processes)) {
    if (held) break;
    if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
    const std::string folder = std::string("/proc/") + process->d_name;
    DIR* fds = opendir((folder + "/fd").c_str());
    if (!fds) continue;
    while (const dirent* fd = readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      struct stat st;
      // stat follows the fd entry to the open file itself, so a file whose name was already
      // replaced is still recognized by its device and inode.
      if (stat((folder + "/fd/" + fd->d_name).c_str(), &st) != 0 || st.st_dev != dev || st.st_ino != ino) continue;
      std::FILE* info = std::fopen((folder + "/fdinfo/" + fd->d_name).c_str(), "r");
      if (!info) continue;
      char line[128];
      while (std::fgets(line, sizeof line, info)) {
        unsigned long flags = 0;
        // The kernel prints the flags in octal. For "flags: 0100001" the access bits are 1
        // (O_WRONLY), which counts as writing; 0 is O_RDONLY and 2 is O_RDWR.
        if (std::sscanf(line, "flags: %lo", &flags) == 1 && (flags & O_ACCMODE) != O_RDONLY) held = true;
      }
      std::fclose(info);
      if (held) break;
    }
    closedir(fds);
  }
  closedir(processes);
  return held;
}

}  // namespace

bool HeldOpenForWriting(const std::string& path) {
  struct stat target;
  if (MemoryFiles::Active() || stat(path.c_str(), &target) != 0) return false;
  return WritersOf(target.st_dev, target.st_ino);
}

// The open descriptor keeps the old file's contents alive after the rename drops its name. It has
// to be taken before ReplaceWith, since afterwards the path names the new file, and be handed to
// ReleaseAfterReplace, which closes it.
int HoldForReplace(const std::string& path) {
  if (MemoryFiles::Active()) return -1;
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

void ReleaseAfterReplace(int held, bool replaced, std::uint64_t size, const std::string& path) {
  if (held < 0) return;
  // A program that opened the old file just before the rename may write to
  // it after: what it writes is carried over to the end of the new file,
  // for as long as any program has the old one open for writing (about 5
  // seconds at the most).
  std::uint64_t carried = size;
  // Copies what the old file gained past carried. With carried at 1000 and the old file now 1300
  // bytes long, it appends 300 bytes to the new file and carried becomes 1300, so the next call
  // starts there.
  const auto carry = [&] {
    struct stat st;
    if (fstat(held, &st) != 0 || static_cast<std::uint64_t>(st.st_size) <= carried) return;
    const int to = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    struct stat now;
    if (to >= 0 && (fstat(to, &now) != 0 || (now.st_dev == st.st_dev && now.st_ino == st.st_ino))) {
      close(to);  // never the held file onto itself
      return;
    }
    if (to < 0) return;
    char buffer[64 << 10];
    for (;;) {
      const ssize_t n = pread(held, buffer, sizeof buffer, static_cast<off_t>(carried));
      if (n <= 0 || !WriteAll(to, buffer, static_cast<std::size_t>(n))) break;
      carried += static_cast<std::uint64_t>(n);
    }
    fsync(to);
    close(to);
  };
  struct stat old;
  if (replaced && fstat(held, &old) == 0) {
    // The first wait is 2 ms and the other 499 are 10 ms, about 5 seconds of waiting in all. The
    // loop ends early once no writer is seen, so the usual save is barely delayed.
    for (int round = 0; round < 500; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(round == 0 ? 2 : 10));
      carry();
      if (!WritersOf(old.st_dev, old.st_ino)) break;
    }
    carry();  // what came before the last writer let go
  }
  close(held);
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

// Reading the input and copying into the page cache overlap: a thread and
// its hand-overs cost microseconds.
bool WriterThreadPays() { return true; }

// A length of 0 means up to the end of the file. This only starts the writing, so it does not
// replace FlushFile or SyncFileSystem.
void StartWriteBack(int fd) { sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

bool SyncFileSystem(int fd) { return syncfs(fd) == 0; }

// A rename changes the folder, not the file, so the folder itself has to be flushed for the new
// name to survive a power failure.
void SyncFolder(const std::string& folder) {
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace textlog
