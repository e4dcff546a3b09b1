// The Recycle Bin on Windows, through the shell's own delete with undo
// (SHFileOperationW, FOF_ALLOWUNDO), which Explorer's "Restore" undoes. The
// Recycle Bin keeps the path a file was deleted from, and restores it there;
// the replaced file sits at the save's temporary name and its own name is
// the new file's now. So it is first renamed beside the new file to
// "NAME (pokunari YYYY-MM-DD hhmmss).EXT", a name the user can tell from the
// Recycle Bin's list, where "Restore" then puts it back.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "textlog/local_time.h"
#include "textlog/trash.h"
#include "textlog/windows_text.h"

namespace textlog {
namespace {

// Fixed drives have a Recycle Bin; removable ones (USB sticks, memory
// cards), network shares, CDs and RAM disks have none: Windows would delete
// the file at once.
bool HasRecycleBin(const std::wstring& path) {
  wchar_t volume[MAX_PATH];
  return GetVolumePathNameW(path.c_str(), volume, MAX_PATH) && GetDriveTypeW(volume) == DRIVE_FIXED;
}

// "C:\logs\mjscore.txt" -> "C:\logs\mjscore (pokunari 2026-12-16 175300).txt",
// with " 2", " 3", ... after the time for the second, third, ... attempt.
std::wstring NameBeside(const std::wstring& original, const std::tm& now, int attempt) {
  const std::size_t folder = original.rfind(L'\\') + 1;
  std::size_t dot = original.rfind(L'.');
  if (dot == std::wstring::npos || dot <= folder) dot = original.size();
  wchar_t stamp[64];
  wcsftime(stamp, 64, L" (pokunari %Y-%m-%d %H%M%S", &now);
  return original.substr(0, dot) + stamp + (attempt > 1 ? L" " + std::to_wstring(attempt) : L"") + L")" +
         original.substr(dot);
}

// The Win32 error code nearest to one of SHFileOperationW's own results.
DWORD ErrorOf(int result, bool aborted) {
  if (aborted) return ERROR_CANCELLED;
  if (result == 0x78) return ERROR_ACCESS_DENIED;  // DE_ACCESSDENIEDSRC
  if ((result >= 0x71 && result <= 0x88) || result >= 0x400) return ERROR_GEN_FAILURE;  // the shell's DE_ codes
  return static_cast<DWORD>(result);
}

}  // namespace

TrashResult MoveToTrash(const std::string& file, const std::string& original) {
  const std::wstring from = FullPath(Wide(file)), to = FullPath(Wide(original));
  if (from.empty() || to.empty()) return TrashResult::kFailed;
  if (!HasRecycleBin(to)) return TrashResult::kNoTrash;
  const std::tm now = LocalTime(std::time(nullptr));
  std::wstring beside;
  for (int attempt = 1;; ++attempt) {
    beside = NameBeside(to, now, attempt);
    // The shell's file operations take no "\\?\" paths: a longer one has
    // no way into the Recycle Bin.
    if (beside.size() >= MAX_PATH) return TrashResult::kNoTrash;
    if (MoveFileExW(from.c_str(), beside.c_str(), 0)) break;
    const DWORD error = GetLastError();
    if ((error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) || attempt >= 100) return TrashResult::kFailed;
  }
  std::wstring list = beside;
  list.push_back(L'\0');  // a list of paths, ended by an empty one
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  const int result = SHFileOperationW(&operation);
  if (result == 0 && !operation.fAnyOperationsAborted) return TrashResult::kTrashed;
  // Back to where it was, for the caller to remove.
  MoveFileExW(beside.c_str(), from.c_str(), 0);
  SetLastError(ErrorOf(result, operation.fAnyOperationsAborted));
  return TrashResult::kFailed;
}

}  // namespace textlog
