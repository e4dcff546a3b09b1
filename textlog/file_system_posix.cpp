#include "textlog/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "textlog/failure.h"
#include "textlog/memory_files.h"

namespace textlog {

std::string_view FolderPart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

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

int OpenForReading(const std::string& path, std::size_t* size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowCannotOpen(path);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    ThrowCannotOpen(path);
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
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0) return path;
    target.resize(static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : std::string(FolderPart(path)) + target;
  }
  return path;
}

namespace {

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

int CreateTempBeside(const std::string& target, std::string* temp) {
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if ((exists && S_ISDIR(st.st_mode)) || target.empty() || target.back() == '/') return -1;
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

bool ReplaceWith(const std::string& temp, const std::string& target) {
  return rename(temp.c_str(), target.c_str()) == 0;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

void StartWriteBack(int fd) { sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

bool SyncFileSystem(int fd) { return syncfs(fd) == 0; }

void SyncFolder(const std::string& folder) {
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace textlog
