// Files on Windows: UTF-8 paths as UTF-16, C runtime descriptors over the
// system's handles, in binary mode. A save goes to a temporary file beside
// its target, is flushed (FlushFileBuffers) and replaces the target with
// ReplaceFileW, which keeps the replaced file's attributes, or MoveFileExW
// for a new file; both write through.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include <random>

#include "textlog/failure.h"
#include "textlog/file_system.h"
#include "textlog/memory_files.h"
#include "textlog/windows_text.h"

namespace textlog {
namespace {

// The empty path gets the same answer as a missing file, so callers need no check of their own.
DWORD Attributes(const std::string& path) { return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Wide(path).c_str()); }

// The handle still belongs to the descriptor and must not be closed on its own.
HANDLE Handle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

// A colon also ends the folder part, for drive-relative names: "C:a.txt" gives "C:", and
// "C:\logs\a.txt" gives "C:\logs\".
std::string_view FolderPart(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

bool FileExists(const std::string& path) {
  if (MemoryFiles* memory = MemoryFiles::Active()) return memory->files.count(path) > 0;
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SameFile(const std::string& a, const std::string& b) {
  if (MemoryFiles::Active()) return a == b && FileExists(a);
  if (a.empty() || b.empty()) return false;
  // The volume's serial number and the file's index name one file.
  const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    // Access 0 asks only for the file's information, so a file others are using can still be
    // identified. The backup flag is what lets CreateFileW open a folder too.
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, info) != 0;
    CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return identity(a, &ia) && identity(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool FolderExists(const std::string& path) {
  if (MemoryFiles::Active()) return !path.empty();
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeFolders(const std::string& path) {
  if (path.empty() || MemoryFiles::Active()) return;
  // Each folder from the top down; one that exists (or a drive) fails
  // harmlessly.
  const std::wstring wide = Wide(path);
  // For C:\a\b this tries "C:", then "C:\a", then "C:\a\b". Parents have to come first because
  // CreateDirectoryW makes only the last folder of its path.
  for (std::size_t end = 1; end <= wide.size(); ++end) {
    if (end == wide.size() || wide[end] == L'\\' || wide[end] == L'/') {
      CreateDirectoryW(wide.substr(0, end).c_str(), nullptr);
    }
  }
}

int OpenForReading(const std::string& path, std::size_t* size) {
  // Others may read, write and even replace the file meanwhile, as on Linux.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (path.empty() || h == INVALID_HANDLE_VALUE) ThrowCannotOpen(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    ThrowCannotOpen(path);
  }
  // From here the descriptor owns the handle, and closing the descriptor closes both. Only when
  // this call fails does the handle have to be closed directly.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    ThrowCannotOpen(path);
  }
  LARGE_INTEGER bytes;
  *size = GetFileSizeEx(h, &bytes) ? static_cast<std::size_t>(bytes.QuadPart) : 0;
  return fd;
}

// _read returns an int, so a request is cut to INT_MAX bytes and a larger one is simply answered
// in part. The "interrupted" result -2 does not occur here.
long long ReadSome(int fd, char* data, std::size_t size) {
  const int n = _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
  return n < 0 ? -1 : n;
}

// Sends at most INT_MAX bytes per call and goes on after a short write, so true means that all
// bytes were accepted, not that they are on disk; FlushFile sees to that.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const int n = _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FlushFile(int fd) { return FlushFileBuffers(Handle(fd)) != 0; }

bool CloseFile(int fd) { return _close(fd) == 0; }

std::string SaveTarget(const std::string& path) { return path; }

// Besides folders, a target ending in a separator is refused: for "C:\logs\" the folder part is
// the whole text and no file name is left.
int CreateTempBeside(const std::string& target, std::string* temp) {
  const DWORD attributes = Attributes(target);
  if (target.empty() || (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) ||
      FolderPart(target).size() == target.size()) {
    return -1;
  }
  std::random_device entropy;
  std::mt19937_64 random(entropy());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[20];
    // The mask keeps 48 bits, which print as exactly 12 hex digits and fit the buffer with the
    // closing NUL.
    std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    const std::string name = std::string(FolderPart(target)) + ".pokunari-save-" + suffix;
    // CREATE_NEW fails when the name is taken, so an existing file is never overwritten. Share
    // mode 0 keeps others from opening the file while it is being filled, and it has to be closed
    // before ReplaceWith can move it.
    HANDLE h = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // Only a name collision is worth another random name; any other error, such as a missing
      // folder, would come back each time.
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(h);
      DeleteFileW(Wide(name).c_str());
      return -1;
    }
    *temp = name;
    return fd;
  }
  return -1;
}

bool ReplaceWith(const std::string& temp, const std::string& target) {
  const std::wstring from = Wide(temp), to = Wide(target);
  // ReplaceFileW needs an existing target, so a new file goes straight to the move below, which is
  // also tried when ReplaceFileW fails.
  if (Attributes(target) != INVALID_FILE_ATTRIBUTES &&
      ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    return true;
  }
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void RemoveFile(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

// Each file of a batch is flushed on its own; the renames write through.
void StartWriteBack(int) {}
// False tells the caller that nothing was flushed this way, so it cannot count the batch as being
// on disk.
bool SyncFileSystem(int) { return false; }
void SyncFolder(const std::string&) {}

}  // namespace textlog
