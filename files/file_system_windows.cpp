// Files on Windows: UTF-8 paths as UTF-16, C runtime descriptors over the
// system's handles, in binary mode. A save goes to a temporary file beside
// its target, is flushed (FlushFileBuffers) and replaces the target with
// ReplaceFileW, or MoveFileExW (which writes through) for a new file or
// where ReplaceFileW fails. Another program that holds a file for a moment
// (a virus scanner, an indexer, a cloud-sync client) makes an open or a
// replace fail with a sharing or access error: the open is tried again, the
// replace reported as busy for the caller to try again. Long paths go to
// the file calls in the "\\?\" form (FileApiPath), which needs no system
// setting.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <thread>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "files/failure.h"
#include "files/file_attributes.h"
#include "files/file_system.h"
#include "files/files.h"
#include "files/notices.h"
#include "files/trash.h"
#include "files/windows_text.h"

namespace textlog {
namespace {

DWORD Attributes(const std::string& path) {
  return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(FileApiPath(path).c_str());
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HANDLE Handle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// A handle closed when it goes, by `Close`: CloseHandle for a file (none:
// INVALID_HANDLE_VALUE), a mutex or a process (none: null); FindClose for a
// search.
template <BOOL(WINAPI* Close)(HANDLE)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(HANDLE h) : h_(h) {}
  ~Owned() { Reset(); }
  Owned(Owned&& o) noexcept : h_(o.Release()) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (*this) Close(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};
using UniqueHandle = Owned<CloseHandle>;
using UniqueFind = Owned<FindClose>;

// A C runtime descriptor over the file handle `h`, which it owns from then
// on; -1, the handle closed, when there is none to be had.
int DescriptorOf(UniqueHandle h, int flags) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h.get()), flags);
  if (fd >= 0) h.Release();
  return fd;
}

// Errors of another program holding the file for now: open without sharing
// (or, for a rename, open at all without FILE_SHARE_DELETE), or locked.
bool Busy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

bool StartsWith(std::wstring_view text, std::wstring_view start) { return text.substr(0, start.size()) == start; }

// Two names alike, letter case aside, as the file system compares them.
bool SameText(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                      static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(std::max<std::size_t>(path.size() + 1, MAX_PATH), L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return {};
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);  // too small: n is the size needed
  }
}

std::wstring FileApiPath(std::string_view utf8) {
  std::wstring path = Wide(utf8);
  if (path.empty() || StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return path;
  std::wstring full = FullPath(path);
  // CreateDirectoryW takes the least: MAX_PATH less room for an 8.3 name.
  if (full.size() < MAX_PATH - 12) return path;
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return path;
}

std::wstring KnownFolder(const GUID& id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

std::string_view FolderPart(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

bool HasExtension(std::string_view path, std::string_view extension) {
  if (path.size() < extension.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const std::string_view end = path.substr(path.size() - extension.size());
  return std::equal(end.begin(), end.end(), extension.begin(), [&](char a, char b) { return lower(a) == lower(b); });
}

bool SystemFiles::FileExists(const std::string& path) {
  DWORD attributes = Attributes(path);
  // A log that a swap killed half way left under its aside name comes back.
  if (attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND &&
      RestoreCutShortSwaps(path, true)) {
    attributes = Attributes(path);
  }
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SystemFiles::SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  // The volume's serial number and the file's index name one file.
  const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    const UniqueHandle h(CreateFileW(FileApiPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h && GetFileInformationByHandle(h.get(), info) != 0;
  };
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return identity(a, &ia) && identity(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

std::string FullPathOf(const std::string& path) {
  const std::wstring full = path.empty() ? std::wstring() : FullPath(Wide(path));
  return full.empty() ? path : Narrow(full);
}

bool SamePlace(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const std::wstring fa = FullPath(Wide(a)), fb = FullPath(Wide(b));
  return !fa.empty() && fa.size() == fb.size() &&
         CompareStringOrdinal(fa.data(), static_cast<int>(fa.size()), fb.data(), static_cast<int>(fb.size()), TRUE) ==
             CSTR_EQUAL;
}

namespace {
bool TwinOfAFolder(const std::string& folder);
}  // namespace

// A VirtualStore twin's folder exists for the mahjong client as soon as the
// folder it stands for does: its first write there makes it.
bool SystemFiles::FolderExists(const std::string& path) { return IsFolder(path) || TwinOfAFolder(path); }

void SystemFiles::MakeFolders(const std::string& path) {
  if (path.empty()) return;
  // Each folder from the top down; one that exists (or a drive) fails
  // harmlessly.
  const std::wstring wide = FileApiPath(path);
  for (std::size_t end = 1; end <= wide.size(); ++end) {
    if (end == wide.size() || wide[end] == L'\\' || wide[end] == L'/') {
      CreateDirectoryW(wide.substr(0, end).c_str(), nullptr);
    }
  }
}

std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

int OpenForReading(const std::string& path, std::size_t* size) {
  if (path.empty()) ThrowCannotOpen(path, std::make_error_code(std::errc::no_such_file_or_directory));
  // Others may read, write and even replace the file meanwhile, as on Linux.
  // One that holds it without sharing is waited for a little.
  UniqueHandle h;
  for (int attempt = 1; !h; ++attempt) {
    h = UniqueHandle(CreateFileW(FileApiPath(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // A folder, too, refuses with "access denied". A log another program
    // is replacing this very moment (ReplaceFileW takes it away and puts the
    // new one in its place in two steps) is missing for a few milliseconds.
    const std::error_code reason = LastError();
    const DWORD code = static_cast<DWORD>(reason.value());
    // A log that a swap killed half way left under its aside name comes back.
    if (!h && code == ERROR_FILE_NOT_FOUND && attempt == 1 && RestoreCutShortSwaps(path, true)) continue;
    const bool passing = Busy(code) || (code == ERROR_FILE_NOT_FOUND && attempt <= 3);
    // (A folder: said as Linux says it, not "access denied".)
    if (!h && IsFolder(path)) ThrowCannotOpen(path, std::make_error_code(std::errc::is_a_directory));
    if (!h && (!passing || !WaitForBusyFile(attempt))) ThrowCannotOpen(path, reason);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // Only files are read: not a folder, nor a device (NUL, CON, COM1) or a pipe.
    const std::error_code reason = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                                       ? std::make_error_code(std::errc::is_a_directory)
                                       : NotARegularFile();
    ThrowCannotOpen(path, reason);
  }
  const HANDLE file = h.get();
  const int fd = DescriptorOf(std::move(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) ThrowCannotOpen(path);
  LARGE_INTEGER bytes;
  *size = GetFileSizeEx(file, &bytes) ? static_cast<std::size_t>(bytes.QuadPart) : 0;
  return fd;
}

int OpenExisting(const std::string& path, bool append) {
  if (path.empty()) return -1;
  UniqueHandle h(CreateFileW(FileApiPath(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return -1;
  return DescriptorOf(std::move(h), (append ? _O_WRONLY | _O_APPEND : _O_RDONLY) | _O_BINARY);
}

// Reads through the handle, at `at` (null: where the last read ended); 0
// at the end. (Not the C runtime's _read: once it has met the end, it says
// 0 for ever, also when the file has grown since, a client that writes the
// rest of a game.)
long long ReadThrough(int fd, char* data, std::size_t size, OVERLAPPED* at) {
  DWORD got = 0;
  if (ReadFile(Handle(fd), data, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got, at)) return got;
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

long long ReadAt(int fd, std::uint64_t offset, char* data, std::size_t size) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ReadThrough(fd, data, size, &at);
}

long long ReadSome(int fd, char* data, std::size_t size) { return ReadThrough(fd, data, size, nullptr); }

bool WriteAll(int fd, const char* data, std::size_t size) {
  // Through the handle: the C runtime's _write takes a short write (Wine
  // writes what fits on a full disk, then fails the next write) for a
  // failure and keeps whatever reason an earlier call left.
  const HANDLE h = Handle(fd);
  while (size > 0) {
    DWORD n = 0;
    if (!WriteFile(h, data, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &n, nullptr)) return false;
    if (n == 0) {
      SetLastError(ERROR_DISK_FULL);  // nothing taken, nothing said
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// No: under Wine a thread's start and each wait of the hand-over (the
// threads library's events) are requests to the wineserver, and a split
// into many pieces starts a thread for each; measured, every job ran faster
// writing where it reads (bench/run.sh --wine). A cached write is a copy
// into the system cache.
bool WriterThreadPays() { return false; }

// Not measured here yet: the flushes, the renames and the trash (the
// shell's SHFileOperationW) stay on the thread that runs the operation.
bool PlacingThreadPays(const std::string&) { return false; }

long long CopyRange(int, std::uint64_t, int, std::size_t) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return -1;
}

// Nothing copies a range of one open file to another faster than a
// buffered write of what was read (and a read at an offset would move the
// position the scan reads from).
bool CopyRangePays() { return false; }

bool FlushFile(int fd) { return FlushFileBuffers(Handle(fd)) != 0; }

FlushResult FlushFileWatched(int fd, const std::function<bool()>& go_on) {
  // FlushFileBuffers takes the whole file in one call: a large one is
  // flushed by a thread while this one goes on asking.
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(Handle(fd), &size) || size.QuadPart < (LONGLONG{16} << 20)) {
    if (!go_on()) return FlushResult::kStopped;
    return FlushFile(fd) ? FlushResult::kDone : FlushResult::kFailed;
  }
  // (The reason is the flushing thread's own: it is handed over.)
  std::atomic<int> result{-1};
  DWORD error = ERROR_SUCCESS;
  std::thread flush([&] {
    const bool done = FlushFile(fd);
    if (!done) error = GetLastError();
    result = done ? 1 : 0;
  });
  bool stopped = false;
  while (result < 0) {
    stopped = !go_on() || stopped;
    if (result < 0) Sleep(30);
  }
  flush.join();
  if (stopped) return FlushResult::kStopped;
  if (result == 1) return FlushResult::kDone;
  SetLastError(error);
  return FlushResult::kFailed;
}

bool CloseFile(int fd) { return _close(fd) == 0; }

namespace {

// SaveTarget's search: the file's own name, or nothing found (`none`: the
// system said so, rather than failing to look).
std::string FoundName(const std::string& path, bool* none) {
  *none = false;
  // Paths with wildcards are left alone, lest they name some other file.
  if (path.empty() || path.find_first_of("*?") != std::string::npos) return path;
  WIN32_FIND_DATAW found;
  if (!UniqueFind(FindFirstFileW(FileApiPath(path).c_str(), &found))) {
    const DWORD error = GetLastError();
    *none = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return path;
  }
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return path;
  return std::string(FolderPart(path)) + Narrow(found.cFileName);
}

}  // namespace

std::string SaveTarget(const std::string& path) {
  // A file that exists keeps its own name: replacing it through a path that
  // spells it in another case, by its short name or with a trailing dot
  // would otherwise rename it (which a program on the other side of Wine
  // would not find again).
  bool none = false;
  return FoundName(path, &none);
}

FileKind LookUpSaveTarget(const std::string& path, std::string* target, FileStamp* stamp) {
  bool none = false;
  *target = FoundName(path, &none);
  return none ? FileKind::kNone : KindOf(*target, stamp);
}

namespace {

// Marks an open file to be deleted when its last handle closes, or clears
// the mark.
bool MarkForDeletion(int fd, bool mark) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = mark ? TRUE : FALSE;
  return SetFileInformationByHandle(Handle(fd), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

int CreateTempBeside(const std::string& target, std::string* temp) {
  if (target.empty() || FolderPart(target).size() == target.size()) {
    SetLastError(ERROR_DIRECTORY);  // a folder, or no file name
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Its identity is not known before it is made: 0.
    const std::string name = SaveFileName(target, 0);
    // WRITE_DAC, to give it the target's access control list, where the
    // folder lets the file's maker have it (a share may not).
    UniqueHandle h(CreateFileW(FileApiPath(name).c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h && GetLastError() == ERROR_ACCESS_DENIED) {
      h = UniqueHandle(CreateFileW(FileApiPath(name).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (!h) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS) continue;
      // The first save into a VirtualStore twin's folder makes it, as
      // Windows does for a virtualized program.
      const std::string folder(FolderPart(target));
      if (error == ERROR_PATH_NOT_FOUND && attempt == 0 && TwinOfAFolder(folder)) {
        MakeFolders(folder);
        continue;
      }
      SetLastError(error);
      return -1;
    }
    const int fd = DescriptorOf(std::move(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      DeleteFileW(FileApiPath(name).c_str());
      return -1;
    }
    // Until NameTemp, the file goes when its handle closes, also when the
    // process is killed.
    MarkForDeletion(fd, true);
    // What the target has that the swap would not keep; a read-only target
    // is refused here.
    if (!TakeOverAttributes(fd, target)) {
      const DWORD error = GetLastError();
      _close(fd);  // marked: the file goes with it
      SetLastError(error);
      return -1;
    }
    *temp = name;
    return fd;
  }
  return -1;
}

void SetProcFdsForTesting(const std::string&) {}

bool NameTemp(int fd, const std::string&, std::string*) { return MarkForDeletion(fd, false); }

// The temporary file has its name from the start.
bool LinkAsNew(int, const std::string&, const std::string&) { return false; }

namespace {

std::uint64_t Join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

std::mutex file_systems_mutex;
std::map<DWORD, bool> renames_keep_index;  // by volume serial number
std::string file_system_for_testing;

bool FatForTesting() {
  std::lock_guard lock(file_systems_mutex);
  return !file_system_for_testing.empty();
}

// Whether a rename keeps a file's index on the volume `h` is on: not on
// FAT, FAT32 and exFAT, whose index is where the file's entry stands in its
// folder (a rename may move the entry).
bool RenamesKeepIndex(HANDLE h, DWORD volume) {
  std::lock_guard lock(file_systems_mutex);
  std::wstring name;
  if (!file_system_for_testing.empty()) {
    name = Wide(file_system_for_testing);
  } else {
    if (const auto known = renames_keep_index.find(volume); known != renames_keep_index.end()) return known->second;
    wchar_t system[MAX_PATH + 1] = {};
    if (!GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH + 1)) return true;
    name = system;
  }
  const bool keeps = !SameText(name, L"FAT") && !SameText(name, L"FAT32") && !SameText(name, L"exFAT");
  if (file_system_for_testing.empty()) renames_keep_index[volume] = keeps;
  return keeps;
}

// The stamp of the file `h` is open on, as `info` tells it.
FileStamp StampFrom(const BY_HANDLE_FILE_INFORMATION& info, HANDLE h) {
  FileStamp stamp;
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
  stamp.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  stamp.renames_keep_index = RenamesKeepIndex(h, info.dwVolumeSerialNumber);
  if (!stamp.renames_keep_index && FatForTesting()) {
    // As on FAT, where the index is where the file's entry stands: another
    // name, another index.
    std::vector<char> buffer(sizeof(FILE_NAME_INFO) + 1024 * sizeof(wchar_t));
    auto* name = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (GetFileInformationByHandleEx(h, FileNameInfo, name, static_cast<DWORD>(buffer.size()))) {
      const std::string spelt = Narrow(std::wstring_view(name->FileName, name->FileNameLength / sizeof(wchar_t)));
      stamp.index ^= std::stoull(TagOfName(spelt), nullptr, 16) << 16;
    }
  }
  const FILETIME& written = info.ftLastWriteTime;
  stamp.modified = static_cast<std::int64_t>(Join(written.dwHighDateTime, written.dwLowDateTime));
  return stamp;
}

}  // namespace

void SetFileSystemNameForTesting(const std::string& name) {
  std::lock_guard lock(file_systems_mutex);
  file_system_for_testing = name;
}

FileKind KindOf(const std::string& path, FileStamp* stamp) {
  if (path.empty()) return FileKind::kNone;
  BY_HANDLE_FILE_INFORMATION info{};
  const UniqueHandle h(CreateFileW(FileApiPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return GetLastError() == ERROR_CANT_RESOLVE_FILENAME ? FileKind::kOther : FileKind::kNone;
  if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return FileKind::kOther;
  }
  if (stamp) *stamp = StampFrom(info, h.get());
  return FileKind::kRegular;
}

bool StampOf(int fd, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(Handle(fd), &info)) return false;
  *stamp = StampFrom(info, Handle(fd));
  return true;
}

bool SystemFiles::StampOfPath(const std::string& path, FileStamp* stamp) {
  if (path.empty()) return false;
  // No access asked for: a file another program holds without sharing
  // still tells.
  const UniqueHandle h(CreateFileW(FileApiPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h || !GetFileInformationByHandle(h.get(), &info)) return false;
  *stamp = StampFrom(info, h.get());
  return true;
}

std::vector<std::string> SystemFiles::FolderEntries(const std::string& folder, std::string_view start) {
  std::vector<std::string> names;
  // "C:" alone is the current folder of drive C.
  std::wstring pattern = FileApiPath(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') pattern += L'\\';
  // (The system matches a pattern regardless of case, and on short names
  // too: what it finds is checked again.)
  pattern += Wide(start) + L'*';
  WIN32_FIND_DATAW entry;
  const UniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return names;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    std::string narrow = Narrow(name);
    if (narrow.starts_with(start)) names.push_back(std::move(narrow));
  } while (FindNextFileW(find.get(), &entry));
  return names;
}

namespace {

// The attributes a replace must not lose; ReplaceFileW carries them over on
// Windows, Wine's does not, and MoveFileExW never does.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// Those SetFileAttributesW takes.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NORMAL |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

void SetAttributes(const std::wstring& path, DWORD attributes) {
  attributes &= kSettableAttributes & ~FILE_ATTRIBUTE_NORMAL;  // "normal" only alone
  SetFileAttributesW(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
}

bool MoveOver(const std::wstring& from, const std::wstring& to, DWORD* error) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  *error = GetLastError();
  return false;
}

}  // namespace

ReplaceResult ReplaceWith(const std::string& temp, const std::string& target) {
  const std::wstring from = FileApiPath(temp), to = FileApiPath(target);
  const DWORD before = GetFileAttributesW(to.c_str());
  DWORD error = ERROR_SUCCESS;
  if (before == INVALID_FILE_ATTRIBUTES) {
    // A new file.
    if (MoveOver(from, to, &error)) return ReplaceResult::kDone;
    return Busy(error) ? ReplaceResult::kBusy : ReplaceResult::kFailed;
  }
  if (before & FILE_ATTRIBUTE_DIRECTORY) return ReplaceResult::kFailed;  // refused as "access denied"; no wait helps

  // Windows replaces no read-only file (ReplaceFileW and MoveFileExW both
  // refuse it as "access denied", like a file held open): the flag comes
  // off for the replace and goes back on after it, on whichever file is
  // then the target.
  const DWORD kept = before & kKeptAttributes;
  if (before & FILE_ATTRIBUTE_READONLY) SetAttributes(to, before & ~FILE_ATTRIBUTE_READONLY);

  // With a backup name, a ReplaceFileW that fails half way leaves the
  // earlier file there instead of deleting it (ERROR_UNABLE_TO_MOVE_REPLACEMENT
  // without one): the log is never only in the temporary file, which goes
  // when the save fails. Wine's ReplaceFileW without one also leaves an empty
  // "rf*.tmp" behind each time the target is busy.
  const std::wstring backup = from + L".old";
  bool done =
      ReplaceFileW(to.c_str(), from.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
  bool busy = false;
  if (!done) {
    // A file system without ReplaceFileW, or the earlier file moved to the
    // backup (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2): a plain rename puts the
    // new file in place all the same.
    busy = Busy(GetLastError());
    done = MoveOver(from, to, &error);
    busy = busy || (!done && Busy(error));
  }
  if (done) {
    DeleteFileW(backup.c_str());
  } else {
    // Should the earlier file be at the backup name, it goes back; never
    // over another file.
    MoveFileExW(backup.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
  }
  const DWORD after = GetFileAttributesW(to.c_str());
  if (after != INVALID_FILE_ATTRIBUTES && (after & kept) != kept) SetAttributes(to, after | kept);
  if (done) return ReplaceResult::kDone;
  SetLastError(error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED);  // the reason, for the failure
  return busy ? ReplaceResult::kBusy : ReplaceResult::kFailed;
}

// Opening the file while letting others only read it fails while any
// program has it open for writing (or keeps it from being read at all).
bool HeldOpenForWriting(const std::string& path) {
  if (UniqueHandle(CreateFileW(FileApiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr))) {
    return false;
  }
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

namespace {

std::function<void(SwapStep)> swap_step_hook;

void Reached(SwapStep step) {
  if (swap_step_hook) swap_step_hook(step);
}

// The path for a rename through a handle, as the system's own calls name
// files ("\\??\\C:\\...", "\\??\\UNC\\server\\..."): in full, whatever its length.
std::wstring RenamePath(const std::string& path) {
  std::wstring full = FullPath(Wide(path));
  if (full.empty()) full = Wide(path);
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) return L"\\??\\" + full.substr(4);
  if (StartsWith(full, L"\\\\")) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// Renames the file `h` is open on (with DELETE access) to `to`, never over
// another file.
bool RenameHeld(HANDLE h, const std::wstring& to) {
  std::vector<char> buffer(offsetof(FILE_RENAME_INFO, FileName) + (to.size() + 1) * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, to.c_str(), (to.size() + 1) * sizeof(wchar_t));  // the NUL too
  return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

// What a log put aside by a swap is named: like a temporary file of this
// process, then kAsideMark and the log's own name, so that a swap killed
// before the new file took that name can be undone (RestoreCutShortSwaps).
// A name too long for that ends in ".old" instead (a leftover then, sent
// to the trash by the next save's sweep).
constexpr char kAsideMark[] = ".aside-";

std::string AsideName(const std::string& target) {
  static std::atomic<unsigned> made{0};
  std::random_device entropy;
  const std::string folder(FolderPart(target));
  char random[20];
  std::snprintf(random, sizeof random, "%08x%04x", static_cast<unsigned>(entropy()), (made++) & 0xFFFFu);
  const std::string base = kTempPrefix + MachineTag() + "-" + std::to_string(GetCurrentProcessId()) + "-" + random;
  const std::string name = base + kAsideMark + target.substr(folder.size());
  return folder + (Wide(name).size() <= 255 ? name : base + ".old");
}

}  // namespace

SwapResult SwapInto(const std::string& temp, const std::string& target, bool may_create, std::string* out) {
  const std::wstring from = FileApiPath(temp), to = FileApiPath(target);
  DWORD error = ERROR_SUCCESS;
  if (may_create) {
    // A new file, unless one is there: tried first, so that a new file
    // costs no look-up of its name before (a split's many pieces).
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return SwapResult::kNew;
    error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
      SetLastError(error);
      return Busy(error) ? SwapResult::kBusy : SwapResult::kFailed;
    }
  }
  // The target held from here to the end: no other program renames,
  // replaces or deletes it meanwhile (that needs it open for deleting,
  // which this handle does not share), and one that holds it without
  // sharing that (a client writing to it) makes this wait.
  UniqueHandle held(CreateFileW(to.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!held || !GetFileInformationByHandle(held.get(), &info)) {
    error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      if (!may_create) return SwapResult::kGone;
      return SwapInto(temp, target, may_create, out);  // gone again meanwhile
    }
    SetLastError(error);
    return Busy(error) ? SwapResult::kBusy : SwapResult::kFailed;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(ERROR_ACCESS_DENIED);
    return SwapResult::kFailed;
  }
  // The attributes the new file takes over (a rename keeps its own).
  const DWORD kept = info.dwFileAttributes & kKeptAttributes;
  Reached(SwapStep::kHeld);

  // Exactly the file held goes aside, under a name no file has.
  std::string aside;
  for (int attempt = 0;; ++attempt) {
    aside = AsideName(target);
    if (RenameHeld(held.get(), RenamePath(aside))) break;
    error = GetLastError();
    if ((error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) && attempt < 10) continue;
    SetLastError(error);
    // A file system that renames no file through its handle: the plain
    // replace of ReplaceWith.
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
      return SwapResult::kUnsupported;
    }
    return Busy(error) ? SwapResult::kBusy : SwapResult::kFailed;
  }
  Reached(SwapStep::kAside);

  // The new file takes the name, never over a file that came meanwhile.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD after = GetFileAttributesW(to.c_str());
    if (after != INVALID_FILE_ATTRIBUTES && (after & kept) != kept) SetAttributes(to, after | kept);
    *out = aside;
    return SwapResult::kSwapped;
  }
  error = GetLastError();
  // The file held goes back under its name, again never over another file.
  if (RenameHeld(held.get(), RenamePath(target))) {
    SetLastError(error);
    return Busy(error) ? SwapResult::kBusy : SwapResult::kFailed;
  }
  held.Reset();
  if (GetFileAttributesW(to.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // The name is free, but the file would not go back now: the next read
    // of the log, or the next save into its folder, puts it back.
    MoveFileExW(FileApiPath(aside).c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    SetLastError(error);
    return Busy(error) ? SwapResult::kBusy : SwapResult::kFailed;
  }
  // Another program made a file of that name between the two renames (its
  // own version moved in, or a client's append, which makes a new file
  // where none is): both stay, the file put aside under its aside name, for
  // the caller to decide (PutInPlace).
  *out = aside;
  return SwapResult::kTaken;
}

namespace {

// The file name after kAsideMark, for a name of a log put aside; empty for
// any other.
std::string_view AsideOf(std::string_view name) {
  if (name.compare(0, sizeof kTempPrefix - 1, kTempPrefix) != 0) return {};
  const std::size_t mark = name.find(kAsideMark);
  return mark == std::string_view::npos ? std::string_view() : name.substr(mark + sizeof kAsideMark - 1);
}

}  // namespace

bool RestoreCutShortSwaps(const std::string& path, bool only_that) {
  if (path.empty()) return false;
  const std::string folder(FolderPart(path));
  const std::wstring wanted = Wide(std::string_view(path).substr(folder.size()));
  if (only_that && wanted.empty()) return false;
  std::wstring pattern = FileApiPath(folder.empty() ? std::string(".\\") : folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') pattern += L'\\';
  pattern += Wide(kTempPrefix) + L'*';
  WIN32_FIND_DATAW entry;
  const UniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
  if (!find) return false;
  std::vector<std::string> asides;
  do {
    asides.push_back(Narrow(entry.cFileName));
  } while (FindNextFileW(find.get(), &entry));
  bool restored = false;
  for (const std::string& name : asides) {
    const std::string_view log = AsideOf(name);
    if (log.empty()) continue;
    if (only_that && !SameText(Wide(log), wanted)) continue;
    // Never over a file, and never one a running swap holds (it does not
    // let it be renamed).
    if (MoveFileExW(FileApiPath(folder + name).c_str(), FileApiPath(folder + std::string(log)).c_str(),
                    MOVEFILE_WRITE_THROUGH)) {
      restored = true;
    }
  }
  return restored;
}

void SetSwapStepHookForTesting(std::function<void(SwapStep)> hook) { swap_step_hook = std::move(hook); }

bool TryLockSaves(const std::string& target, std::intptr_t* lock) {
  *lock = 0;
  BY_HANDLE_FILE_INFORMATION info{};
  {
    const UniqueHandle h(CreateFileW(FileApiPath(target).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h || !GetFileInformationByHandle(h.get(), &info)) return true;
  }
  // One name per file, however it is spelt: its volume and index.
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\pokunari-save-%08lx-%08lx%08lx", static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, name));
  if (!mutex) return true;
  const DWORD waited = WaitForSingleObject(mutex.get(), 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    *lock = reinterpret_cast<std::intptr_t>(mutex.Release());
    return true;
  }
  return waited != WAIT_TIMEOUT;
}

void UnlockSaves(std::intptr_t lock) {
  if (lock == 0) return;
  const UniqueHandle mutex(reinterpret_cast<HANDLE>(lock));
  ReleaseMutex(mutex.get());
}

std::string MachineTag() {
  static const std::string tag = [] {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(name, &size);
    return TagOfName(Narrow(std::wstring_view(name, size)));
  }();
  return tag;
}

// Now, as a file time (100 ns since 1601).
std::int64_t FileTimeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::int64_t>(Join(now.dwHighDateTime, now.dwLowDateTime));
}

std::int64_t SecondsSinceChange(const std::string& path) {
  if (path.empty()) return -1;
  const UniqueHandle h(CreateFileW(FileApiPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FILE_BASIC_INFO info{};
  if (!h || !GetFileInformationByHandleEx(h.get(), FileBasicInfo, &info, sizeof info)) return -1;
  // A rename changes the change time (a write both); a file system that
  // keeps none (FAT) gives 0 there.
  const LONGLONG changed = (std::max)(info.ChangeTime.QuadPart, info.LastWriteTime.QuadPart);
  return (FileTimeNow() - changed) / 10000000;  // in 100 ns
}

std::int64_t SecondsSinceWritten(const FileStamp& stamp) { return (FileTimeNow() - stamp.modified) / 10000000; }

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessRunning(unsigned long id) {
  const UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id)));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // another user's
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

void RemoveFile(const std::string& path) {
  const std::wstring wide = FileApiPath(path);
  if (DeleteFileW(wide.c_str()) || GetLastError() != ERROR_ACCESS_DENIED) return;
  // A read-only file (a replaced log keeps its attributes) goes too.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return;
  SetFileAttributesW(wide.c_str(), (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(wide.c_str());
}

// Each file of a batch is flushed on its own; the renames write through.
void StartWriteBack(int) {}
bool SyncFileSystem(int) { return false; }
void SyncFolder(const std::string&) {}

namespace {

// The folders Windows virtualizes and the VirtualStore that holds their
// twins, each in full without a trailing "\\".
struct Virtualization {
  std::wstring store;
  std::vector<std::wstring> folders;
};

std::optional<Virtualization> virtualization_for_testing;

const Virtualization& SystemVirtualization() {
  static const Virtualization system = [] {
    Virtualization v;
    const std::wstring local = KnownFolder(FOLDERID_LocalAppData);
    if (!local.empty()) v.store = local + L"\\VirtualStore";
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_Windows, &FOLDERID_ProgramData}) {
      std::wstring folder = KnownFolder(*id);
      if (!folder.empty()) v.folders.push_back(std::move(folder));
    }
    return v;
  }();
  return system;
}

// A folder that exists, with its 8.3 names (PROGRA~2) spelt out.
std::wstring LongFolderName(const std::wstring& folder) {
  const DWORD n = folder.size() < MAX_PATH ? GetLongPathNameW(folder.c_str(), nullptr, 0) : 0;
  if (n == 0) return folder;
  std::wstring spelt(n, L'\0');
  spelt.resize(GetLongPathNameW(folder.c_str(), spelt.data(), n));
  return spelt.empty() ? folder : spelt;
}


// A path in full and its VirtualStore twin: the store, then the path
// without its drive. No twin for a path outside the virtualized folders.
struct Twin {
  std::wstring real;
  std::wstring twin;
};

const Virtualization& CurrentVirtualization() {
  return virtualization_for_testing ? *virtualization_for_testing : SystemVirtualization();
}

// The path in full, as the virtualized folders are spelt (without a "\\?\" prefix).
std::wstring PlainFullPath(const std::string& path) {
  std::wstring full = FullPath(Wide(path));
  if (StartsWith(full, L"\\\\?\\")) full.erase(0, 4);
  return full;
}

Twin TwinOf(const std::string& path) {
  const Virtualization& v = CurrentVirtualization();
  if (path.empty() || v.store.empty()) return {};
  std::wstring full = PlainFullPath(path);
  if (full.size() < 4 || full[1] != L':' || full[2] != L'\\') return {};
  const std::size_t name = full.find_last_of(L'\\');
  if (name > 2) full = LongFolderName(full.substr(0, name)) + full.substr(name);
  for (const std::wstring& folder : v.folders) {
    const std::wstring_view start = std::wstring_view(full).substr(0, folder.size());
    if (full.size() > folder.size() + 1 && full[folder.size()] == L'\\' && SameText(start, folder)) {
      return {full, v.store + full.substr(2)};
    }
  }
  return {};
}

std::wstring FolderOf(const std::wstring& full) { return full.substr(0, full.find_last_of(L'\\')); }

// `folder` is a twin's folder in the VirtualStore, and the folder it stands
// for exists.
bool TwinOfAFolder(const std::string& folder) {
  const Virtualization& v = CurrentVirtualization();
  if (folder.empty() || v.store.empty()) return false;
  std::wstring full = PlainFullPath(folder);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  if (full.size() <= v.store.size() || full[v.store.size()] != L'\\' || !SameText(std::wstring_view(full).substr(0, v.store.size()), v.store)) {
    return false;
  }
  const std::wstring_view rest = std::wstring_view(full).substr(v.store.size());  // "\Program Files\..."
  for (const std::wstring& real : v.folders) {
    const std::wstring_view below_drive = std::wstring_view(real).substr(2);
    if (rest.size() >= below_drive.size() && SameText(rest.substr(0, below_drive.size()), below_drive) &&
        (rest.size() == below_drive.size() || rest[below_drive.size()] == L'\\')) {
      return IsFolder(Narrow(real.substr(0, 2) + std::wstring(rest)));
    }
  }
  return false;
}

// A new file can be made in the folder (a file made and gone at once).
bool CanCreateIn(const std::wstring& folder) {
  std::random_device entropy;
  const std::wstring probe = folder + L"\\.pokunari-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(entropy());
  return static_cast<bool>(UniqueHandle(CreateFileW(FileApiPath(Narrow(probe)).c_str(), GENERIC_WRITE, 0, nullptr,
                                                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                                    nullptr)));
}

}  // namespace

std::string SystemFiles::PathInUse(const std::string& path, PathUse use) {
  const Twin found = TwinOf(path);
  if (found.twin.empty()) return path;
  const std::string twin = Narrow(found.twin);
  if (FileExists(twin)) return twin;
  if (use == PathUse::kRead) return path;
  // A virtualized program's write goes to the twin when the system refuses
  // it in the real folder. The twin's folders, should they not exist yet,
  // are made by the save (a request refused before it makes none).
  const std::wstring real_folder = FolderOf(found.real);
  if (CanCreateIn(real_folder)) return path;
  if (IsFolder(Narrow(FolderOf(found.twin))) || IsFolder(Narrow(real_folder))) return twin;
  return path;
}

void SetVirtualStoreForTesting(const std::string& local_app_data, const std::vector<std::string>& folders) {
  if (local_app_data.empty()) {
    virtualization_for_testing.reset();
    return;
  }
  Virtualization v;
  v.store = FullPath(Wide(local_app_data)) + L"\\VirtualStore";
  for (const std::string& folder : folders) {
    v.folders.push_back(FullPath(Wide(folder)));
    while (v.folders.back().size() > 3 && v.folders.back().back() == L'\\') v.folders.back().pop_back();
  }
  virtualization_for_testing = std::move(v);
}

bool HoldFile(const std::string& path, int fd, bool swapping, int* hold, bool* taken) {
  *hold = -1;
  *taken = false;
  // The file a save writes is open without sharing until it is named: no
  // other process can even open it. One about to be replaced must not be
  // open at all.
  if (fd >= 0 || swapping) {
    *taken = true;
    return true;
  }
  UniqueHandle h(CreateFileW(FileApiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return GetLastError() == ERROR_SHARING_VIOLATION;
  // A byte far past any data: locking it hinders no read, write or rename.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFEu;
  at.OffsetHigh = 0x7FFFFFFFu;
  if (!LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING;
  }
  const int own = DescriptorOf(std::move(h), _O_RDONLY | _O_BINARY);
  if (own < 0) return false;
  *taken = true;
  *hold = own;
  return true;
}

bool LinkAside(const std::string& target, std::uint64_t identity, std::string* out) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = SaveFileName(target, identity);
    if (CreateHardLinkW(FileApiPath(name).c_str(), FileApiPath(target).c_str(), nullptr)) {
      *out = name;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

}  // namespace textlog
