// The desktop's trash, for a file a save replaced: the one place where Linux
// and Windows differ about it (trash_posix.cpp, trash_windows.cpp). Paths are
// the file system's bytes: on Windows, UTF-8.
#pragma once

#include <string>

namespace textlog {

// How MoveToTrash ended. kNoTrash: that file system has no trash this user
// may have (a read-only one, a USB stick or a network share without one, a
// trash folder that cannot be made); the file is where it was, for the
// caller to remove. kFailed: a trash was there but the move failed, with the
// reason in LastError(); the file is where it was, too.
enum class TrashResult { kTrashed, kNoTrash, kFailed };

// Moves the file now at `file` into the trash as if `original` (the name the
// user knew it by, in the same folder as `file`; a relative path is taken
// from the current folder) had been deleted from the desktop, by a rename
// only, never a copy.
//  - Linux: the user's trash ($XDG_DATA_HOME/Trash, by default
//    ~/.local/share/Trash, made when missing) when it is on the file system
//    of `file`, else the trash at the top of that file system
//    ($top/.Trash/$uid when an administrator made $top/.Trash for it, else
//    $top/.Trash-$uid). The trash's "Restore" puts it back at `original`.
//  - Windows: the Recycle Bin of the drive (fixed drives only: removable
//    ones and shares have none). The Recycle Bin restores a file where it
//    was deleted from, and `original` holds the new file: the old one is
//    first renamed beside it to "NAME (pokunari YYYY-MM-DD hhmmss).EXT"
//    (NAME.EXT the name of `original`), where "Restore" then puts it.
TrashResult MoveToTrash(const std::string& file, const std::string& original);

}  // namespace textlog
