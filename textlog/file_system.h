// What the program asks of the file system: the one place where Linux and
// Windows differ about files (file_system_posix.cpp, file_system_windows.cpp).
// Paths are the file system's bytes: on Windows, UTF-8. Files are opened as
// plain descriptors (on Windows the C runtime's, in binary mode).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace textlog {

// The reason the system gave for the call that failed last on this thread
// (errno; on Windows GetLastError), to be taken right after it.
std::error_code LastError();

// The path up to and including its last "/" (on Windows also "\\" or ":");
// empty when it has none.
std::string_view FolderPart(std::string_view path);

// Where a file the user names is read from or written to, as the mahjong
// client sees it. On Windows a 32-bit program without a manifest, as the
// client is, that writes under Program Files, Program Files (x86), Windows
// or ProgramData without the rights to is sent to its twin in the user's
// VirtualStore, the store's folder followed by the path without its drive
// (C:\Program Files (x86)\MjTonpu\mjscore.txt has
// %LOCALAPPDATA%\VirtualStore\Program Files (x86)\MjTonpu\mjscore.txt), and
// reads the twin back once it exists. pokunari carries a manifest, so Windows does
// neither for it; it does both itself:
//  - kRead: the twin when it exists, else `path`;
//  - kWrite: the twin when it exists; else `path` when a file can be made in
//    its folder; else the twin when the twin's folder exists, or when the
//    path's folder exists (the twin's folders are then made, as Windows
//    makes them); else `path`.
// A path outside those folders, and every path on Linux, is used as given.
// The twin is named in full (drive, backslashes, no "." or "..").
enum class PathUse { kRead, kWrite };
std::string PathInUse(const std::string& path, PathUse use);

// For tests (Windows): the user's local application data folder and the
// folders Windows virtualizes, in place of the system's known folders; an
// empty `local_app_data` goes back to the system's.
void SetVirtualStoreForTesting(const std::string& local_app_data, const std::vector<std::string>& folders);

// Exists and is not a folder.
bool FileExists(const std::string& path);

// Both paths name one existing file, however spelt (another folder path,
// a symbolic link, a hard link). False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// Exists and is a folder. The empty path never is.
bool FolderExists(const std::string& path);

// Makes the folder and any folders above it that are missing; a failure is
// not reported (the save into it that follows reports it).
void MakeFolders(const std::string& path);

// Opens a file to be read from start to end; `size` gets its size when it
// is a regular file (else 0). A file that cannot be opened, or a folder,
// throws "ファイル %s は開けません" with `path`.
int OpenForReading(const std::string& path, std::size_t* size);

// Reads up to `size` bytes: their number, 0 at the end, -1 on a failure,
// -2 when a signal interrupted the wait (read again).
long long ReadSome(int fd, char* data, std::size_t size);

// Writes all of `data`; false when the system refuses.
bool WriteAll(int fd, const char* data, std::size_t size);

// Whether a save's full buffers are better written by a thread of their
// own while the caller fills the next one (AtomicFile) than where they are
// filled.
bool WriterThreadPays();

// Flushes the file's bytes to disk; false on a failure.
bool FlushFile(int fd);

// Closes the descriptor; false on a failure (of a file written to, a write
// the system had put off).
bool CloseFile(int fd);

// The file a save to `path` replaces: a symbolic link is followed to the
// file it points to (a dangling one to where it points).
std::string SaveTarget(const std::string& path);

// Creates a new temporary file beside `target` for a save, with the
// permissions (and, where allowed, the owner) `target` has, or those of a
// new file; its path goes to `temp`. -1 when it cannot be created, or when
// `target` names a folder.
int CreateTempBeside(const std::string& target, std::string* temp);

// What a file was at one moment: which file (its identity, however it is
// named), its size and when it was last written. A file that a program
// appends to changes its size and time; one put in its place changes its
// identity.
struct FileStamp {
  std::uint64_t volume = 0;  // with `index`: the identity
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the system's own units
  bool SameFile(const FileStamp& o) const { return volume == o.volume && index == o.index; }
  bool operator==(const FileStamp&) const = default;
};

// The stamp of an open file; false when the system cannot tell.
bool StampOf(int fd, FileStamp* stamp);

// The stamp of the file `path` names (symbolic links followed); false when
// there is none or the system cannot tell.
bool StampOfPath(const std::string& path, FileStamp* stamp);

// The names of a folder's entries (empty path: the current folder), without
// "." and "..", in no particular order; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// How a replace ended. kBusy: another program holds the target (or the
// temporary file) open for a moment, as Windows' virus scanners, indexers and
// cloud-sync clients do with fresh files; trying again soon may succeed.
enum class ReplaceResult { kDone, kBusy, kFailed };

// Puts the flushed and closed temporary file in place of `target`, keeping
// what the system keeps of the file it replaces (on Windows its attributes,
// read-only and hidden among them).
ReplaceResult ReplaceWith(const std::string& temp, const std::string& target);

// Another program (or this one) holds the file `path` names open for
// writing: a log replaced now would lose what it writes later, to the old
// file.
bool HeldOpenForWriting(const std::string& path);

// Opens the file `path` names so that it stays reachable while a replace
// takes the name away: -1 where that is not done (on Windows an open file
// could not be replaced) or it cannot be opened.
int HoldForReplace(const std::string& path);

// Closes what HoldForReplace opened. When `path` was replaced, bytes that a
// program which had the held file open appends to it past `size` are first
// appended to the file `path` names now, for as long as such a program
// keeps it open (a few seconds at the most), so that they are not lost with
// the old file.
void ReleaseAfterReplace(int held, bool replaced, std::uint64_t size, const std::string& path);

// Waits before attempt `attempt` (1, 2, ...) at a file another program holds
// for a moment: short waits first, about 2 seconds in all. False, without
// waiting, once the attempts are used up.
bool WaitForBusyFile(int attempt);

// Removes a file; failures are ignored.
void RemoveFile(const std::string& path);

// Starts writing the file's bytes to disk without waiting for them.
void StartWriteBack(int fd);

// Flushes every file of the file system that holds `fd` to disk; false when
// the system refuses or reports a failure.
bool SyncFileSystem(int fd);

// Makes the renames in a folder durable (empty: the current folder); a
// failure loses nothing and is not reported.
void SyncFolder(const std::string& folder);

}  // namespace textlog
