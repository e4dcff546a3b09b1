// What the new file takes over from the file it replaces on Windows: what
// ReplaceFileW keeps (the attributes, which the swap keeps itself; the
// DACL; the creation time), also where the swap replaces by a hard link
// and a rename, which keep only the new file's own.
#include <windows.h>
#include <aclapi.h>
#include <io.h>

#include "files/file_attributes.h"
#include "files/windows_text.h"

namespace textlog {
namespace {

// The DACL holds entries of its own, or is kept from inheriting: a new
// file in the same folder, which inherits the folder's, would differ.
bool DaclOfItsOwn(PACL dacl, SECURITY_DESCRIPTOR_CONTROL control) {
  if (control & SE_DACL_PROTECTED) return true;
  if (!dacl) return true;  // a null DACL: anyone may do anything
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (GetAce(dacl, i, &ace) && !(static_cast<ACE_HEADER*>(ace)->AceFlags & INHERITED_ACE)) return true;
  }
  return false;
}

}  // namespace

bool TakeOverAttributes(int fd, const std::string& target) {
  // A plain write to a read-only file is refused with "access denied": so
  // is its replacement.
  const std::wstring path = FileApiPath(target);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const HANDLE to = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  const HANDLE from = CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (from == INVALID_HANDLE_VALUE) return true;  // gone meanwhile: a new file
  // Best effort, as ReplaceFileW with REPLACEFILE_IGNORE_ACL_ERRORS: a file
  // system without security (FAT) has none to keep.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor) ==
      ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    if (DaclOfItsOwn(dacl, control)) {
      const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                                         ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                         : UNPROTECTED_DACL_SECURITY_INFORMATION);
      SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    }
    LocalFree(descriptor);
  }
  FILETIME created;
  if (GetFileTime(from, &created, nullptr, nullptr)) SetFileTime(to, &created, nullptr, nullptr);
  CloseHandle(from);
  return true;
}

}  // namespace textlog
