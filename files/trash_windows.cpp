// The Recycle Bin on Windows, through the shell's own delete with undo
// (SHFileOperationW, FOF_ALLOWUNDO), which Explorer's "Restore" undoes. The
// Recycle Bin keeps the path a file was deleted from, and restores it there;
// the replaced file sits at the save's temporary name and its own name is
// the new file's now. So it is first renamed beside the new file to
// "NAME (pokunari YYYY-MM-DD hhmmss).EXT", a name the user can tell from the
// Recycle Bin's list, where "Restore" then puts it back. Where the Recycle
// Bin does not take it, it stays there.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <string>

#include "files/file_system.h"
#include "files/local_time.h"
#include "files/trash.h"
#include "files/windows_text.h"

namespace textlog {
namespace {

// Fixed drives have a Recycle Bin; removable ones (USB sticks, memory
// cards), network shares, CDs and RAM disks have none: Windows would delete
// the file at once.
bool HasRecycleBin(const std::wstring& path) {
  wchar_t volume[MAX_PATH];
  return GetVolumePathNameW(path.c_str(), volume, MAX_PATH) && GetDriveTypeW(volume) == DRIVE_FIXED;
}

// The Win32 error code nearest to one of SHFileOperationW's own results.
DWORD ErrorOf(int result, bool aborted) {
  if (aborted) return ERROR_CANCELLED;
  if (result == 0x78) return ERROR_ACCESS_DENIED;  // DE_ACCESSDENIEDSRC
  if ((result >= 0x71 && result <= 0x88) || result >= 0x400) return ERROR_GEN_FAILURE;  // the shell's DE_ codes
  return static_cast<DWORD>(result);
}

// The path as the shell's file operations take it, which know no "\\?\"
// form: as it is while under MAX_PATH, else with its folder in its short
// (8.3) spelling, the file's own name kept whole, so that "Restore" brings
// it back under that name; empty when even that is too long (or the volume
// keeps no short names).
std::wstring ShellPath(const std::wstring& full) {
  if (full.size() < MAX_PATH) return full;
  const std::size_t slash = full.rfind(L'\\');
  if (slash == std::wstring::npos) return {};
  const std::wstring folder = L"\\\\?\\" + full.substr(0, slash);
  const DWORD n = GetShortPathNameW(folder.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring short_folder(n, L'\0');
  short_folder.resize(GetShortPathNameW(folder.c_str(), short_folder.data(), n));
  if (short_folder.rfind(L"\\\\?\\", 0) == 0) short_folder.erase(0, 4);
  const std::wstring path = short_folder + full.substr(slash);
  return path.size() < MAX_PATH ? path : std::wstring();
}

// How many names the file has; 0 when it cannot be told.
DWORD LinksOf(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD links = GetFileInformationByHandle(h, &info) ? info.nNumberOfLinks : 0;
  CloseHandle(h);
  return links;
}

// Sends the file at `beside` (in full) to the Recycle Bin; false, with the
// reason in GetLastError, when it is still at `beside` afterwards. A
// Recycle Bin that would delete the file for good (one full or too small
// for it, or broken) is caught: a second name made first keeps the file,
// and its count of names tells whether the Recycle Bin took it (a rename:
// two names) or deleted it (one); that name then goes back to `beside`.
// Where no second name can be made (no hard links), the shell is asked to
// warn before it deletes for good (FOF_WANTNUKEWARNING).
bool Recycle(const std::wstring& beside) {
  const std::wstring shell_path = ShellPath(beside);
  if (shell_path.empty()) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::random_device entropy;
  const std::wstring folder = beside.substr(0, beside.rfind(L'\\') + 1);
  const std::wstring guard = FileApiPath(Narrow(folder) + kTempPrefix + MachineTag() + "-" +
                                         std::to_string(GetCurrentProcessId()) + "-guard-" + std::to_string(entropy()));
  const bool guarded = CreateHardLinkW(guard.c_str(), FileApiPath(Narrow(beside)).c_str(), nullptr) != 0;
  std::wstring list = shell_path;
  list.push_back(L'\0');  // a list of paths, ended by an empty one
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | (guarded ? 0 : FOF_WANTNUKEWARNING);
  const int result = SHFileOperationW(&operation);
  const bool gone = GetFileAttributesW(FileApiPath(Narrow(beside)).c_str()) == INVALID_FILE_ATTRIBUTES;
  if (!guarded) {
    if (result == 0 && !operation.fAnyOperationsAborted && gone) return true;
    SetLastError(ErrorOf(result, operation.fAnyOperationsAborted));
    return false;
  }
  if (!gone) {
    DeleteFileW(guard.c_str());  // that second name only
    SetLastError(result != 0 || operation.fAnyOperationsAborted ? ErrorOf(result, operation.fAnyOperationsAborted)
                                                                : ERROR_GEN_FAILURE);
    return false;
  }
  if (LinksOf(guard) >= 2) {
    DeleteFileW(guard.c_str());  // in the Recycle Bin, under its name there
    return true;
  }
  // Deleted for good: the file lives on under the second name.
  MoveFileExW(guard.c_str(), FileApiPath(Narrow(beside)).c_str(), 0);
  SetLastError(ERROR_DISK_FULL);  // the nearest reason: no room for it in the Recycle Bin
  return false;
}

}  // namespace

bool RenameBeside(const std::string& file, const std::string& original, std::string* kept) {
  const std::tm now = LocalTime(std::time(nullptr));
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name = NameBeside(original, now, attempt);
    if (MoveFileExW(FileApiPath(file).c_str(), FileApiPath(name).c_str(), 0)) {
      *kept = name;
      return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

AsideResult PutAside(const std::string& file, const std::string& original, std::string* kept, std::error_code* why) {
  const std::wstring full = FullPath(Wide(original));
  if (full.empty() || !RenameBeside(file, Narrow(full), kept)) {
    *why = LastError();
    *kept = file;
    return AsideResult::kLeft;
  }
  if (!HasRecycleBin(full)) return AsideResult::kKeptBeside;
  if (Recycle(FullPath(Wide(*kept)))) return AsideResult::kTrashed;
  *why = LastError();
  return AsideResult::kKeptBeside;
}

TrashResult MoveToTrash(const std::string& file, const std::string& original) {
  const std::wstring from = FullPath(Wide(file)), to = FullPath(Wide(original));
  if (from.empty() || to.empty()) return TrashResult::kFailed;
  if (!HasRecycleBin(to)) return TrashResult::kNoTrash;
  std::string beside;
  if (!RenameBeside(file, Narrow(to), &beside)) return TrashResult::kFailed;
  if (Recycle(FullPath(Wide(beside)))) return TrashResult::kTrashed;
  // Back to where it was, for the caller.
  const DWORD error = GetLastError();
  MoveFileExW(FileApiPath(beside).c_str(), FileApiPath(file).c_str(), 0);
  SetLastError(error);
  return TrashResult::kFailed;
}

}  // namespace textlog
