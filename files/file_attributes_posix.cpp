#include "files/file_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace textlog {
namespace {

// The access ACL as the kernel hands it through its extended attribute: a
// version, then entries of a tag, permissions and an id, little-endian.
constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr std::uint16_t kGroupObject = 0x04;  // ACL_GROUP_OBJ
constexpr std::size_t kAclHeader = 4, kAclEntry = 8;

// The permissions of the ACL's owning-group entry (rwx as 4, 2, 1), or -1
// when `acl` holds none.
int GroupEntry(const std::string& acl) {
  for (std::size_t at = kAclHeader; at + kAclEntry <= acl.size(); at += kAclEntry) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(acl[at + i])); };
    if ((byte(0) | byte(1) << 8) == kGroupObject) return static_cast<int>((byte(2) | byte(3) << 8) & 7);
  }
  return -1;
}

// An extended attribute's value; false when it has none or cannot be read.
bool ValueOf(const std::string& path, const char* name, std::string* value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    value->assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = getxattr(path.c_str(), name, value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
  }
  return false;
}

// The names of the file's extended attributes; empty when it has none or
// the file system keeps none.
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  std::string list;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = listxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return names;
    list.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = listxattr(path.c_str(), list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return names;
    list.clear();
  }
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find('\0', at);
    const std::size_t stop = end == std::string::npos ? list.size() : end;
    if (stop > at) names.push_back(list.substr(at, stop - at));
    at = stop + 1;
  }
  return names;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

bool TakeOverAttributes(int fd, const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) != 0) {
    // A new file: the mode a newly created one gets (a folder's default
    // ACL, which the new file took at its creation, stays).
    return fchmod(fd, 0666 & ~CurrentUmask()) == 0;
  }
  // Refused where a plain write would be: the same test the kernel makes
  // at an open for writing, with this process's effective ids.
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
  // The owner and the group first: a change of owner clears the set-id
  // bits, which the mode then puts back.
  struct stat made;
  if (fstat(fd, &made) != 0) return false;
  if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) && fchown(fd, st.st_uid, st.st_gid) != 0) return false;
  std::string acl;
  const bool has_acl = ValueOf(target, kAccessAcl, &acl);
  mode_t mode = st.st_mode & 07777;
  if (has_acl) {
    // With an ACL, the mode's group bits are its mask; they become the
    // group's own should the ACL not follow below.
    const int group = GroupEntry(acl);
    if (group >= 0) mode = (mode & ~static_cast<mode_t>(070)) | static_cast<mode_t>(group << 3);
  } else {
    // One inherited from the folder's default ACL goes: the file had none.
    // (Where that fails, fchmod below still narrows it to the mode.)
    fremovexattr(fd, kAccessAcl);
  }
  if (fchmod(fd, mode) != 0) return false;
  for (const std::string& name : NamesOf(target)) {
    std::string value;
    if (!ValueOf(target, name.c_str(), &value)) continue;
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0) continue;
    // What the file system or this user's rights do not allow (a
    // security.* or trusted.* name) stays behind; an ACL that the file
    // system takes but refuses fails the save, which would open the log
    // to others or shut them out.
    if (name == kAccessAcl && errno != EOPNOTSUPP) return false;
  }
  return true;
}

}  // namespace textlog
