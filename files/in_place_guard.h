// Puts a finished save in place of its target. When the target is a log
// the output was made from (a rename or a merge in place), the swap is a
// compare-and-swap: the file that comes out must be exactly the file that
// was read, else it goes back and the save fails; so a success always means
// the change is in the log, and no game is lost.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "files/file_system.h"
#include "files/save_calls.h"

namespace textlog {

class ProgressMeter;

// A log as an input read it, for a save that may replace it.
struct ReadLog {
  std::string path;   // SaveTarget of the path it was read from
  FileStamp stamp;    // as read (TextWindow::Stamp)
  std::string tail;   // its last bytes (TextWindow::Tail)
  bool cut_at_nul = false;  // its text ended at a NUL byte before its end
  bool hashed = false;      // `hash` holds the hash of every byte read (TextWindow::Hash)
  std::uint64_t hash = 0;
};

struct Placement {
  int fd = -1;            // the new file, flushed to disk and still open: PutInPlace
                          // names it (where `temp` is empty) and closes it after every wait
  int hold = -1;          // the lock on it (HoldFile), let go by PutInPlace before this
                          // program's lock of saves, so that no save after it finds it held
  std::string temp;       // its name, once it has one
  FileStamp temp_stamp;   // its identity
  std::string target;     // symbolic links followed
  std::string shown;      // the path as the user gave it, for messages
  const ReadLog* read = nullptr;  // the target as an input read it; null: not an input
  ProgressMeter* meter = nullptr;  // may stop the save until the swap; null: none
  bool trash = true;  // the file replaced goes to the trash (ReplacedFiles) or is removed
  SaveCalls* calls = nullptr;  // the calls it makes; null: those of the Files in use
};

// What came out of the swap of a log read, against the log as read:
//  kAsRead: the very file read, its bytes as read;
//  kAppended: that file with bytes after those read (carried over);
//  kChanged: anything else (another file, fewer bytes, other bytes, or a
//    file that could not be looked at): it goes back.
// `came` is the stamp of the file that came out (`known` false when there
// is none), `prefix_as_read` whether its first `read.size` bytes are the
// bytes read.
enum class SwapVerdict { kAsRead, kAppended, kChanged };
SwapVerdict JudgeSwap(const FileStamp& read, bool known, const FileStamp& came, bool prefix_as_read);

// Where the file a save replaces goes: into the desktop's trash, where the
// user can bring it back, or where no trash takes it, beside its target
// under a dated name, noted for the user (PutAside, NoteKeptFile); or
// nowhere (removed at once). A front end chooses once, at its start; the
// trash is the default.
enum class ReplacedFiles { kToTrash, kRemoved };
void SetReplacedFiles(ReplacedFiles where);

// How long each wait lasts at the most.
inline constexpr int kWriterWaitMs = 5000;  // for a program to let go of the log before the swap
inline constexpr int kCarryWaitMs = 5000;   // for one that still writes to the old log after it
inline constexpr int kLockWaitMs = 20000;   // for another pokunari's save over the same log
inline constexpr int kLockNoticeMs = 1000;  // after which that wait is told (TellWaiting)

// Puts `temp` in place of `target`:
//  - not an input: swapped in (or renamed, for a new file); the file it
//    replaces goes to the trash (see ReplacedFiles);
//  - an input: refused with "ファイル %s の途中に NUL 文字があるので置き換えません"
//    when its text ended at a NUL; waited for while a program has it open
//    for writing (then "…を他のプログラムが書き込み用に開いています…"); swapped in
//    only if it is still as read, and then checked: the file that came out
//    must be the one read, or that file with bytes appended (which are
//    carried over to the end of the new log, as are those a program that
//    still has the old file open writes for a few seconds more); anything
//    else is put back and "ファイル %s が処理中に書き換えられました…" thrown;
//    the log replaced goes to the trash.
// The new file gets its name only then, after every wait (the lock, a
// writer), right before the swap. The trash is touched only once the new
// file is in place, and a failure there never fails the save. Where the
// file system cannot swap, the file at the target gets a second name first
// (LinkAside), so that the plain rename over it loses nothing, and what
// came out is judged as after a swap; where it cannot have one either, the
// save is refused with the reason.
// A stop asked through `meter` is honoured until the swap (Stopped); after
// it the result stands. Other failures throw "ファイル %s を作成できません".
// A throw before the swap removes `temp`.
void PutInPlace(const Placement& placement);

// A process killed while it saves may leave a file beside its target. The
// first save or read of this process in a folder (TextWindow, PutInPlace,
// a new file put in place at once) first carries over what an old log kept
// beside its target still holds for the log (one a program still held when
// its save had waited for it, or one whose save was killed while it carried
// over), and sends that file to the trash once no program holds it; every
// save in place into the folder, and every save into a folder where this
// process left such a file, does so again. Then it sends this machine's
// save files that no process holds (HoldFile) to the trash under their
// target's dated name: "NAME (pokunari YYYY-MM-DD hhmmss 途中).EXT" for a new
// file never put in place, the old log's own dated name for an old log that
// came out of its swap; where no trash takes one, it is kept beside its
// target under that name, and the user told (NoteKeptFile).
// A save's file of an earlier version of this program (ParseOldSaveFileName),
// which took no lock, is swept too once no process can still own it: the
// process named in it is not running, or is this one (which makes no such
// file but a long log name's aside name, ending in ".old"), or the file has
// not changed for kOldLeftoverAgeS, far longer than any save waits. Its
// name does not say its target: it goes under the dated name of the file
// beside it that begins as it does (a version of that log), else under its
// own name, without the dot, as a ".txt".
void SweepLeftovers(const std::string& target);
inline constexpr int kOldLeftoverAgeS = 3600;
// Tests: the age after which such a file is swept whatever its process
// (negative: kOldLeftoverAgeS).
void SetOldLeftoverAgeForTesting(int seconds);

// Tests: runs before the tests of each attempt (kBeforeCheck), as if another
// program acted between the read and the swap, after them (kBeforeRename)
// and right after a successful swap (kAfterRename). Empty: nothing.
enum class ReplaceStep { kBeforeCheck, kBeforeRename, kAfterRename };
void SetPlacementHookForTesting(std::function<void(ReplaceStep)> hook);

}  // namespace textlog
