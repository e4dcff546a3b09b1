// What the program asks of the file system: the one place where Linux and
// Windows differ about files (file_system_posix.cpp, file_system_windows.cpp).
// Paths are the file system's bytes: on Windows, UTF-8. Files are opened as
// plain descriptors (on Windows the C runtime's, in binary mode).
//
// PathInUse, FileExists, SameFile, FolderExists, MakeFolders, StampOfPath
// and FolderEntries ask the Files in use (files.h): the file system, or the
// files a test keeps in memory. The rest are the file system's own.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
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

// Whether `path` ends in `extension` (ASCII, such as ".txt") as the system
// tells file names apart: on Linux byte for byte; on Windows, whose names
// ignore letter case, in any case (".TXT", ".Txt").
bool HasExtension(std::string_view path, std::string_view extension);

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

// The path in full: absolute, its folder with "." and ".." (and, on Linux,
// symbolic links) resolved, then its name; as given when that cannot be
// worked out. For a save's target as the trash records it.
std::string FullPathOf(const std::string& path);

// Both paths name one place in the file system, however spelt ("./a.txt" and
// "a.txt"; on Windows also another case or "/" for "\\"), whether or not a
// file is there now.
bool SamePlace(const std::string& a, const std::string& b);

// Exists and is a folder. The empty path never is.
bool FolderExists(const std::string& path);

// Makes the folder and any folders above it that are missing; a failure is
// not reported (the save into it that follows reports it).
void MakeFolders(const std::string& path);

// Opens a regular file to be read from start to end; `size` gets its size.
// Anything else (a folder, a device, a FIFO, a socket) is refused at once,
// never waited on: it and a file that cannot be opened throw
// "ファイル %s は開けません" with `path`.
int OpenForReading(const std::string& path, std::size_t* size);

// Opens an existing file to read it (`append` false) or to append to it, for
// a moment, without waiting or throwing: -1 when it cannot.
int OpenExisting(const std::string& path, bool append);

// Reads up to `size` bytes: their number, 0 at the end, -1 on a failure,
// -2 when a signal interrupted the wait (read again).
long long ReadSome(int fd, char* data, std::size_t size);

// Reads up to `size` bytes from `offset` on, without moving the file's
// position: their number, 0 at the end, -1 on a failure.
long long ReadAt(int fd, std::uint64_t offset, char* data, std::size_t size);

// Writes all of `data`; false when the system refuses.
bool WriteAll(int fd, const char* data, std::size_t size);

// Whether a save's full buffers are better written by a thread of their
// own while the caller fills the next one (AtomicFile) than where they are
// filled.
bool WriterThreadPays();

// Whether a batch of finished files in `folder` is better flushed and put
// in place by a thread of its own while the caller writes the next ones
// (SaveBatch) than by the caller in between.
bool PlacingThreadPays(const std::string& folder);

// Copies up to `size` bytes of `from`, from `offset` on, to `to` at its
// current position, inside the system (the bytes never reach the process):
// their number, 0 when `from` ends before `offset`, -1 on a failure
// (LastError; CopyRefused tells one where the system cannot copy between
// these files). Windows has no such call: always -1.
long long CopyRange(int from, std::uint64_t offset, int to, std::size_t size);
// Whether a save copies what it takes unchanged from a log with CopyRange
// while the log is still being read (else it writes the bytes read).
bool CopyRangePays();

// Flushes the file's bytes to disk; false on a failure.
bool FlushFile(int fd);

// FlushFile for a file that may be large, asking `go_on` at least every
// few dozen milliseconds whether to go on, so that a window stays live and
// キャンセル is heard: kStopped when it said no (the file is then only partly
// on disk).
enum class FlushResult { kDone, kStopped, kFailed };
FlushResult FlushFileWatched(int fd, const std::function<bool()>& go_on);

// Closes the descriptor; false on a failure (of a file written to, a write
// the system had put off).
bool CloseFile(int fd);

// A descriptor closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  // Closes it now: false when the close reports a failure.
  bool Reset(int fd = -1) {
    const bool ok = fd_ < 0 || CloseFile(fd_);
    fd_ = fd;
    return ok;
  }

 private:
  int fd_ = -1;
};

// The file a save to `path` replaces: a symbolic link is followed to the
// file it points to (a dangling one to where it points).
std::string SaveTarget(const std::string& path);

// Creates a new temporary file beside `target` for a save, with the
// permissions (and, where allowed, the owner) `target` has, or those of a
// new file. Where the system can, the file goes with the process if it dies
// before NameTemp (Linux: a file without a name, O_TMPFILE, and `temp` stays
// empty; Windows: a file marked for deletion); else `temp` gets its name.
// -1 when it cannot be created, or when `target` ends in a folder
// separator; a target that is a folder the caller has refused (KindOf).
int CreateTempBeside(const std::string& target, std::string* temp);

// For tests (Linux): the folder that names this process's descriptors, in
// place of "/proc/self/fd/"; "" as where /proc is not mounted.
void SetProcFdsForTesting(const std::string& folder);

// Gives the temporary file of CreateTempBeside a name beside `target` (when
// it has none yet, into `temp`) that stays when the process ends; from then
// on the caller removes it on a failure. False when it cannot.
bool NameTemp(int fd, const std::string& target, std::string* temp);

// Gives a temporary file of CreateTempBeside that has no name yet the name
// `target` itself, in one step, where there is no file of that name: a new
// file then never stands under a temporary name. False (nothing done) when
// the file has a name already, the name is taken, or the system cannot.
bool LinkAsNew(int fd, const std::string& temp, const std::string& target);

// What a file was at one moment: which file (its identity, however it is
// named), its size and when it was last written. A file that a program
// appends to changes its size and time; one put in its place changes its
// identity.
struct FileStamp {
  std::uint64_t volume = 0;  // with `index`: the identity
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the system's own units
  // False on a volume where a rename may give a file another index (FAT and
  // exFAT on Windows, where the index is where the file's entry stands).
  bool renames_keep_index = true;
  bool SameFile(const FileStamp& o) const { return volume == o.volume && index == o.index; }
  // SameFile for a file looked at before and after a rename: where renames
  // may change the index, only the volume tells (the caller checks the rest:
  // the size, the bytes).
  bool MaybeSameFileRenamed(const FileStamp& o) const {
    return volume == o.volume && (index == o.index || !renames_keep_index || !o.renames_keep_index);
  }
  bool operator==(const FileStamp&) const = default;
};

// What a path names, symbolic links followed: nothing, a regular file, or
// something a save must leave alone (a folder, a device, a FIFO, a socket, a
// link that cannot be resolved, as a loop). A regular file's stamp goes to
// `stamp`, when given, from the same look-up.
enum class FileKind { kNone, kRegular, kOther };
FileKind KindOf(const std::string& path, FileStamp* stamp = nullptr);

// What a save to `path` replaces, in one look-up where nothing stands there
// (on Windows, a name that is not there costs a search of its whole folder
// under Wine, and the antivirus's look at it on a real Windows): the
// target, as SaveTarget gives it, into `target`, and what it is, as KindOf
// tells, with its stamp.
FileKind LookUpSaveTarget(const std::string& path, std::string* target, FileStamp* stamp);

// The stamp of an open file; false when the system cannot tell.
bool StampOf(int fd, FileStamp* stamp);

// The stamp of the file `path` names (symbolic links followed); false when
// there is none or the system cannot tell.
bool StampOfPath(const std::string& path, FileStamp* stamp);

// The names of a folder's entries (empty path: the current folder), without
// "." and "..", in no particular order; empty when it cannot be read. Only
// those that begin with `start` where it is given (the system is asked for
// those alone where it can be; `start` holds no wildcard).
std::vector<std::string> FolderEntries(const std::string& folder, std::string_view start = {});

// How a swap ended.
//  kSwapped: `temp` stands at `target` and the file that stood there is
//    kept under the name `*out`, in the same folder;
//  kNew: there was no target (and `may_create`): `temp` stands there now;
//  kGone: there was no target and `may_create` was false: nothing changed;
//  kBusy: another program holds one of the files for a moment, as
//    Windows' virus scanners, indexers and cloud-sync clients do with fresh
//    files: nothing changed, trying again soon may succeed;
//  kUnsupported: the file system cannot swap in one step (Linux: FAT, some
//    network and FUSE file systems): nothing changed; ReplaceWith replaces;
//  kFailed: nothing changed (LastError tells why);
//  kTaken (Windows, whose swap is two renames): the file that stood at
//    `target` went aside, under the name `*out`, and another program made
//    a file at the name before `temp` could take it: `temp` stays where it
//    was, the file made meanwhile at `target`.
enum class SwapResult { kSwapped, kNew, kGone, kBusy, kUnsupported, kFailed, kTaken };

// Puts the flushed and closed file `temp` in place of `target` in one step
// that also hands back the file it replaces (Linux: renameat2 with
// RENAME_EXCHANGE), keeping what the system keeps of the file it replaces
// (on Windows its attributes, read-only and hidden among them).
// Windows has no such step: the target is held open from the look at it
// to the end of the swap, letting no other program rename, replace or
// delete it (nor open it by name: a client appending meanwhile gets a
// sharing error); exactly that file is renamed aside through the handle,
// and `temp` renamed to the target's name, never over a file. Between the
// two renames the name stands empty: a file another program makes there
// meanwhile (the client's append, opening the log by name, makes a new
// one) stays, the file put aside stays under its aside name and the result
// is kTaken (the caller decides what becomes of the two); a process
// killed in between leaves the log under its aside name, which
// RestoreCutShortSwaps puts back.
SwapResult SwapInto(const std::string& temp, const std::string& target, bool may_create, std::string* out);

// A swap killed between its two renames (Windows) leaves a log only under
// its aside name, the log's own name empty: puts every such file of the
// folder of `path` back under its name, where that still stands empty and
// no running save holds it (or, with `only_that`, the file of `path`
// alone). True when one came back. Nothing on Linux, whose swap is one
// step. The reads of a missing file and each folder's first save ask.
bool RestoreCutShortSwaps(const std::string& path, bool only_that);

// For tests (Windows): runs right after each step of SwapInto's two (the
// target held; the target put aside), as if another program acted then;
// empty: nothing.
enum class SwapStep { kHeld, kAside };
void SetSwapStepHookForTesting(std::function<void(SwapStep)> hook);

// For tests (Windows): the name of the file system every volume answers
// with ("FAT32", "exFAT", "NTFS"); empty: the volume's own answer. On FAT
// and exFAT a rename may give a file another index (FileStamp::
// renames_keep_index), so a swap there knows the log it put aside by what
// a rename keeps: its volume, its size and the hash of its bytes as read.
// Answered FAT, an index here changes with the file's name, as it may there.
void SetFileSystemNameForTesting(const std::string& name);

// How a plain replace ended (kBusy as above).
enum class ReplaceResult { kDone, kBusy, kFailed };

// Puts the flushed and closed temporary file in place of `target`, the
// file it replaces gone, where SwapInto is kUnsupported.
ReplaceResult ReplaceWith(const std::string& temp, const std::string& target);

// Some program (this one included) has the file `path` names open for
// writing: a log replaced now would lose what it writes later, to the old
// file. One call that touches no other file where the system can tell
// (Linux: a read lease, refused exactly then, sees every user's programs);
// else a look at each program's open files (Linux, /proc: those of this
// user) or an open that shares only reading (Windows).
bool HeldOpenForWriting(const std::string& path);

// Serialises this program's own saves over one target among its processes
// (Linux: a lock on the target's folder; Windows: a named mutex of the
// target's file). TryLockSaves takes it without waiting: false while
// another process holds it; a lock that cannot be had at all counts as
// taken (0). UnlockSaves lets go of what TryLockSaves took.
bool TryLockSaves(const std::string& target, std::intptr_t* lock);
void UnlockSaves(std::intptr_t lock);

// A save's file that has a name beside its target (the new file, named only
// when it is committed, after every wait; or the old log that came out of
// the swap) is named kTempPrefix, the machine's tag, "-", the identity (hex)
// of the new file, "-", a random part, "-" and the target's name. While the
// save runs, its process holds a lock on it (HoldFile), which goes with the
// process however it ends: one that no process holds is a leftover. Its
// identity tells which it is: the new file (the same identity) or the old
// log (another one); the target's name, where it goes (SweepLeftovers).
inline constexpr char kTempPrefix[] = ".pokunari-save-";

// SaveFileName: a fresh such name beside `target` for the new file
// `identity` (a name too long for a folder entry keeps the start of the
// target's name). ParseSaveFileName: the identity and the target's name of
// such a name of this machine; false for any other name.
std::string SaveFileName(const std::string& target, std::uint64_t identity);
bool ParseSaveFileName(std::string_view name, std::uint64_t* identity, std::string* target_name);

// A save's file of an earlier version of this program, which took no lock
// on its files: kTempPrefix, the machine's tag, "-", the saving process's
// id (decimal), "-" and a random part (6 letters and digits on Linux, 12
// hex digits on Windows), with ".old" for an old log a Windows save kept as
// its replace's backup (a long log name's aside name, AsideName, is made
// so too). ParseOldSaveFileName: the process's id, and whether it ends in
// ".old", of such a name of this machine; false for any other name.
bool ParseOldSaveFileName(std::string_view name, unsigned long* process, bool* backup);

// How many seconds ago the file `path` was last written or renamed (its
// change time; the later of the two where the system keeps them apart);
// -1 when it cannot be told.
std::int64_t SecondsSinceChange(const std::string& path);
// How many seconds ago a file was last written, by its stamp (its modified
// time, which the file's writer sets and a rename leaves as it was).
std::int64_t SecondsSinceWritten(const FileStamp& stamp);

// Takes the lock of a save's file without waiting: the file `path` or, when
// `fd` >= 0, the open file `fd` (Linux: flock on a descriptor of its own;
// Windows: a byte-range lock past any data, on a handle that shares
// everything, so that the file can still be renamed). `swapping`: the file
// at `path` is about to be swapped out of its place (on Windows an open
// handle would keep it from being replaced: nothing is held there). `*hold` gets the
// descriptor that holds it (-1: nothing to let go), closed to let go;
// `*taken` false (and no descriptor) while another process holds it.
// False when no lock can be had there (LastError tells why).
bool HoldFile(const std::string& path, int fd, bool swapping, int* hold, bool* taken);

// A second name for the file at `target`, beside it, as SaveFileName gives
// for the new file `identity`, into `*out`: where the system cannot swap,
// the old log stays reachable under it after a plain rename over `target`.
// False when the file system has no such links (LastError tells why).
bool LinkAside(const std::string& target, std::uint64_t identity, std::string* out);

// Eight hex digits that stand for this machine (its name's hash).
std::string MachineTag();
std::string TagOfName(std::string_view name);  // the hash of a name as such

// This process's id; whether the process with that id is still running.
unsigned long CurrentProcessId();
bool ProcessRunning(unsigned long id);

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
