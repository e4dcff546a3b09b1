// What a save's new file takes over from the file it replaces, and what
// keeps a save from replacing a file at all: the one place where Linux and
// Windows differ about a file's attributes (file_attributes_posix.cpp,
// file_attributes_windows.cpp).
#pragma once

#include <string>

namespace textlog {

// Gives the temporary file `fd`, just made beside `target` (symbolic links
// followed), what the file at `target` has, or, when there is none, what a
// new file gets. False, with the reason in LastError(), when the save must
// be refused before anything is written:
//  - a target this user could not write to (a read-only file: mode 0444,
//    the Windows read-only attribute), refused as a plain write would be
//    (so root, whom a plain write to a 0444 file does not stop, is not
//    refused on Linux);
//  - Linux: a target whose owner and group the new file cannot be given
//    (another user's log in a shared folder: that user's client could no
//    longer write it).
// Linux: the permission bits, the POSIX ACL and every extended attribute
// the file system lets this user set follow; where the ACL cannot follow,
// the group's permission bits are the ACL's group entry, not its mask.
// Windows: nothing more here; the swap keeps the attributes and the
// security descriptor (SwapInto).
bool TakeOverAttributes(int fd, const std::string& target);

}  // namespace textlog
