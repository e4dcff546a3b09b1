// The desktop's trash, for a file a save replaced: the one place where Linux
// and Windows differ about it (trash_posix.cpp, trash_windows.cpp). Paths are
// the file system's bytes: on Windows, UTF-8.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <system_error>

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

// How PutAside ended. kTrashed: in the trash, as MoveToTrash puts it.
// kKeptBeside: no trash took it, and it was renamed beside `original` to
// its dated name (NameBeside). kLeft: not even that rename could be done:
// it stays at `file`. Neither deletes anything.
enum class AsideResult { kTrashed, kKeptBeside, kLeft };

// A file a save replaced, never deleted: into the trash (MoveToTrash), or,
// where none takes it (none there, a trash on another device, one that
// refuses it, a Recycle Bin that would delete it for good), beside
// `original` under "NAME (pokunari YYYY-MM-DD hhmmss).EXT", never over
// another file. `kept` gets where it is unless trashed (`original`'s folder
// as spelt there, then the name); `why` the trash's reason, when it gave one.
AsideResult PutAside(const std::string& file, const std::string& original, std::string* kept, std::error_code* why);

// "C:\logs\mjscore.txt" at 2026-12-16 17:53:00 ->
// "C:\logs\mjscore (pokunari 2026-12-16 175300).txt", with " 2", " 3", ...
// after the time for the second, third, ... attempt, and `note` (as " 途中")
// after the time when given; the name's last dot starts its extension
// (none: at the end). A name so dated already (a leftover of a save sent
// where its target's dated name says, SweepLeftovers) stays as it is, " 2",
// " 3", ... before its ")". Paths are UTF-8.
std::string NameBeside(const std::string& original, const std::tm& now, int attempt, std::string_view note = {});

// Renames `file` beside `original` to NameBeside's name for now, never over
// a file there (" 2", " 3", ... until one is free), into `kept`; false when
// it cannot (LastError tells why), `file` then untouched.
bool RenameBeside(const std::string& file, const std::string& original, std::string* kept);

}  // namespace textlog
