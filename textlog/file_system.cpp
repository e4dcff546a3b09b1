/*
 * Answers questions about paths, opens files for reading and pushes written data to disk, with
 * Linux calls. While MemoryFiles is active the existence checks are answered from it or from the
 * path text alone, but OpenForReading and the sync functions still go to the system.
 * StartWriteBack only begins the writing; durability comes from SyncFileSystem for the contents
 * and SyncFolder for the names.
 */
#include "textlog/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Device and inode numbers together identify a file, so two spellings or hard links compare equal;
// in memory only identical paths do.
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

int OpenForReading(const std::string& path, std::size_t* size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowCannotOpen(path);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    ThrowCannotOpen(path);
  }
  // Only a read-ahead hint, so its result is ignored.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  *size = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  return fd;
}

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
