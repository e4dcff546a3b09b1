#include "files/in_place_guard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <string_view>
#include <optional>
#include <thread>
#include <vector>

#include "files/failure.h"
#include "files/local_time.h"
#include "files/files.h"
#include "files/notices.h"
#include "files/prefix_hash.h"
#include "files/progress.h"
#include "files/trash.h"

namespace textlog {
namespace {

using Clock = std::chrono::steady_clock;

std::function<void(ReplaceStep)> placement_hook;
ReplacedFiles replaced_files = ReplacedFiles::kToTrash;

void Hook(ReplaceStep step) {
  if (placement_hook) placement_hook(step);
}

// Waits a little; a stop asked meanwhile ends the save (Stopped).
void Pause(ProgressMeter* meter, int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  if (meter) meter->Check();
}

bool Past(Clock::time_point start, int ms) { return Clock::now() - start >= std::chrono::milliseconds(ms); }

// The calls of a placement.
SaveCalls& CallsOf(const Placement& p) { return p.calls ? *p.calls : CurrentFiles().Calls(); }

// Holds the lock of this program's saves while it lives: waited for (at
// most kLockWaitMs, after which the save goes on without it, as it does
// where no lock can be had: the swap's check still keeps every change).
class SaveLock {
 public:
  // `shown`: the target as the user gave it, for the notice of a wait.
  SaveLock(SaveCalls& calls, const std::string& target, const std::string& shown, ProgressMeter* meter)
      : calls_(calls) {
    const Clock::time_point start = Clock::now();
    bool told = false;
    for (;;) {
      bool taken = false;
      if (calls_.Lock(target, &lock_, &taken) || taken || Past(start, kLockWaitMs)) break;
      if (!told && Past(start, kLockNoticeMs)) {
        told = true;
        TellWaiting("別の pokunari がファイル " + ShowableUtf8(shown) + " を保存し終えるのを待っています");
      }
      Pause(meter, 20);
    }
  }
  ~SaveLock() { calls_.Unlock(lock_); }
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

 private:
  SaveCalls& calls_;
  std::intptr_t lock_ = -1;
};

// The target is still exactly the log as read; a target that cannot be
// looked at (other than gone) fails the save with the reason.
bool StillAsRead(const Placement& p) {
  FileStamp now;
  const std::error_code why = CallsOf(p).StampOfPath(p.target, &now);
  if (why && why != std::errc::no_such_file_or_directory) ThrowCannotCreate(p.shown, why);
  return !why && now == p.read->stamp;
}

// Whether the first `read.stamp.size` bytes of the file at `path` are the
// bytes read, by their hash, into `*same`; the reason when they cannot be
// read. Without a hash, only a file whose stamp is unchanged is.
std::error_code PrefixAsRead(SaveCalls& calls, const std::string& path, const ReadLog& read, const FileStamp& came,
                             bool* same) {
  *same = false;
  if (!read.hashed) {
    *same = came == read.stamp;
    return {};
  }
  int opened = -1;
  if (const std::error_code why = calls.OpenExisting(path, false, &opened)) return why;
  CallsFd fd(calls, opened);
  static thread_local char buffer[256 << 10];
  PrefixHash hash;
  while (hash.Size() < read.stamp.size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, read.stamp.size - hash.Size()));
    std::size_t n = 0;
    if (const std::error_code why = calls.ReadAt(fd.get(), hash.Size(), buffer, want, &n)) return why;
    if (n == 0) return {};  // shorter: not the same
    hash.Add(buffer, n);
  }
  *same = hash.Value() == read.hash;
  return {};
}

// An old log whose bytes past a count are still to be carried over to its
// target is named kCarryPrefix, that count, ".", the least size the log
// had when the next piece was appended, ".", that piece's size (0: none
// under way), "-", a mark, "-" and the target's name. The name is changed
// before each piece is appended and after it, so that a save killed at any
// moment leaves a file that tells what reached the log: a piece under way
// is looked for in the log past that size (FinishCarryOver). The mark is
// the identity of the new file (hex), "." and the hash of the log as read
// (none where it was not hashed): a save in place gives its new file such
// a name right before the swap, so that the old log comes out of it under
// it, and a save killed before it judged what came out leaves the next one
// what to judge it by.
constexpr char kCarryPrefix[] = ".pokunari-carry-";
// How the name of every file a save leaves beside its target begins: its
// new file, the old log out of a swap, one put aside, a carry-over.
constexpr std::string_view kOwnFilesStart = ".pokunari-";
static_assert(std::string_view(kTempPrefix).starts_with(kOwnFilesStart));
static_assert(std::string_view(kCarryPrefix).starts_with(kOwnFilesStart));

std::string Hex(std::uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string CarryName(const std::string& target, std::uint64_t carried, std::uint64_t at, std::uint64_t piece,
                      const std::string& mark) {
  const std::string name = target.substr(FolderPart(target).size());
  return std::string(FolderPart(target)) + kCarryPrefix + std::to_string(carried) + "." + std::to_string(at) + "." +
         std::to_string(piece) + "-" + mark + "-" + name;
}

bool IsCarryName(const std::string& path) {
  return std::string_view(path).substr(FolderPart(path).size()).starts_with(kCarryPrefix);
}

// Renames the old log `*from` to `name`; the reason when it cannot.
std::error_code Rename(SaveCalls& calls, std::string* from, const std::string& name) {
  ReplaceResult renamed = ReplaceResult::kFailed;
  if (const std::error_code why = calls.Replace(*from, name, &renamed)) return why;
  *from = name;
  return {};
}

// Appends what the old log `*from` holds past `*carried` to the file `to`,
// flushed, piece by piece, each recorded in the old log's name (CarryName);
// the reason when it cannot (`*carried` then counts what did get there).
// With `own` (the size `to` has of its own, those bytes carried so far
// included), a piece finds `to` longer right before it is appended
// (another program appended to it by name) is not appended, and
// `*crossed` says so: it would follow bytes written after it.
std::error_code CarryOver(SaveCalls& calls, std::string* from, const std::string& to, std::uint64_t* carried,
                          const std::string& mark, std::uint64_t own = UINT64_MAX, bool* crossed = nullptr) {
  const std::uint64_t start = *carried;
  int opened = -1;
  if (const std::error_code why = calls.OpenExisting(*from, false, &opened)) return why;
  CallsFd in(calls, opened);
  FileStamp now;
  if (const std::error_code why = calls.Stamp(in.get(), &now)) return why;
  if (now.size <= *carried) return {};
  if (const std::error_code why = calls.OpenExisting(to, true, &opened)) return why;
  CallsFd out(calls, opened);
  static thread_local char buffer[64 << 10];
  for (;;) {
    std::size_t n = 0;
    if (const std::error_code why = calls.ReadAt(in.get(), *carried, buffer, sizeof buffer, &n)) return why;
    if (n == 0) break;
    // (A name that cannot be changed leaves the record behind: only a save
    // killed right then could carry a piece twice.)
    FileStamp log;
    if (const std::error_code why = calls.Stamp(out.get(), &log)) return why;
    Rename(calls, from, CarryName(to, *carried, log.size, n, mark));
    if (own != UINT64_MAX) {
      // The last look before the piece goes.
      if (const std::error_code why = calls.Stamp(out.get(), &log)) return why;
      if (log.size != own + (*carried - start)) {
        Rename(calls, from, CarryName(to, *carried, 0, 0, mark));
        *crossed = true;
        return {};
      }
    }
    if (const std::error_code why = calls.Write(out.get(), buffer, n)) return why;
    *carried += n;
    Rename(calls, from, CarryName(to, *carried, 0, 0, mark));
  }
  bool stopped = false;
  if (const std::error_code why = calls.Flush(out.get(), [] { return true; }, &stopped)) return why;
  return out.Close();
}

// Whether the file `other` begins with the first line of the log `log` (its
// first 4 KiB where it has no line break there): a copy of the log, such as
// a sync client moves in, does; bytes a client appends, a game that starts
// later than the log's first, do not. An empty log has no first line.
std::error_code BeginsLikeLog(SaveCalls& calls, const std::string& other, const std::string& log, bool* alike) {
  *alike = false;
  const auto first = [&](const std::string& path, std::size_t size, std::string* bytes) {
    int opened = -1;
    if (const std::error_code why = calls.OpenExisting(path, false, &opened)) return why;
    CallsFd fd(calls, opened);
    bytes->resize(size);
    std::size_t got = 0;
    while (got < size) {
      std::size_t n = 0;
      if (const std::error_code why = calls.ReadAt(fd.get(), got, bytes->data() + got, size - got, &n)) return why;
      if (n == 0) break;
      got += n;
    }
    bytes->resize(got);
    return std::error_code();
  };
  std::string line, start;
  if (const std::error_code why = first(log, 4096, &line)) return why;
  if (const std::size_t end = line.find('\n'); end != std::string::npos) line.resize(end + 1);
  if (line.empty()) return {};
  if (const std::error_code why = first(other, line.size(), &start)) return why;
  *alike = start == line;
  return {};
}

void Dispose(const Placement& p, const std::string& out);
void LeavePending(const std::string& target);

// Carries every byte of the file `made` (another program's, made at the
// target's name while the swap's name stood empty, now beside the target
// again) over to the end of the log at the target, under a carry name from
// the first byte on, so that what does not get there now (a full disk, a
// program that still writes to it) the next save or read into the folder
// carries over; then removes it, every byte of it in the log. The reason
// when it stays pending.
// `from`: where its bytes to carry begin (the new file of a save put back,
// whose own bytes end there); `mark`: an identity other than its own.
std::error_code CarryMadeFile(const Placement& p, std::string made, std::uint64_t from, const std::string& mark) {
  SaveCalls& calls = CallsOf(p);
  FileStamp log;
  if (calls.StampOfPath(p.target, &log)) log.size = 0;
  std::uint64_t carried = from;
  // (Where it cannot be renamed, it is carried over all the same; should
  // that fail too, the sweep of its folder sends it to the trash.)
  Rename(calls, &made, CarryName(p.target, from, log.size, 0, mark));
  std::error_code why = CarryOver(calls, &made, p.target, &carried, mark);
  bool held = false;
  if (!why) calls.HeldOpenForWriting(made, &held);
  if (!why && !held) why = CarryOver(calls, &made, p.target, &carried, mark);  // what came before it let go
  if (!why && !held) why = calls.Remove(made);
  if (why || held) LeavePending(p.target);
  return why;
}

// A file another program made is carried over from its first byte; its
// mark is the new file's identity alone, which it does not have, so that
// it is never judged as an old log.
std::error_code CarryMadeFile(const Placement& p, const std::string& made) {
  return CarryMadeFile(p, made, 0, Hex(p.temp_stamp.index));
}

// A swap left the log read under the name `aside`, and another program made
// a file at the target's name meanwhile (SwapResult::kTaken, Windows: the
// name stood empty between the swap's two renames). A client that appends
// to the log by name makes such a file of the games it appends: the log
// goes back in its place with them after its own bytes, as that client
// would have left it. A file that begins as the log does (a copy moved in)
// is another version of it: it stays, and the log read goes where a
// replaced file goes. The reason when something could not be done (the
// log then stays whole, in place or where a replaced file goes, and the
// other file's bytes in it, beside it to be carried over, or in place).
std::error_code TakeBack(const Placement& p, const std::string& aside) {
  SaveCalls& calls = CallsOf(p);
  const Clock::time_point start = Clock::now();
  for (int attempt = 1;;) {
    // The other program first finishes what it writes.
    bool held = false;
    calls.HeldOpenForWriting(p.target, &held);
    if (held && !Past(start, kWriterWaitMs)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    bool version = false;
    std::error_code why = BeginsLikeLog(calls, p.target, aside, &version);
    if (why == std::errc::no_such_file_or_directory) why.clear();  // gone again: the name is free
    if (version && !why) {
      Dispose(p, aside);
      return {};
    }
    std::string out;
    SwapResult result = SwapResult::kFailed;
    why = calls.Swap(aside, p.target, true, &out, &result);
    if (result == SwapResult::kNew) return {};
    if (result == SwapResult::kSwapped) return CarryMadeFile(p, out);
    if (result == SwapResult::kTaken && attempt < 5) {
      // Yet another file came at the name: the one that went aside goes
      // to its end, and with it to the log.
      if (const std::error_code lost = CarryMadeFile(p, out)) return lost;
      ++attempt;
      continue;
    }
    if (result == SwapResult::kBusy && WaitForBusyFile(attempt++)) continue;
    // The log cannot go back: it goes where a replaced file goes, the other
    // file staying in place.
    Dispose(p, aside);
    return why ? why : std::make_error_code(std::errc::io_error);
  }
}

// Swaps the file that came out (`out`) back into the target's place; the
// new file that comes out again is removed, once what another program
// appended to it by name past `own` (its own bytes, those carried over
// included) is carried over to the log's end. False when it could not be
// done (both files then stay where they are).
bool PutBack(const Placement& p, const std::string& given, std::uint64_t own = UINT64_MAX) {
  // The new file, gone back beside the target as `back`.
  const auto drop_new = [&p, own](SaveCalls& calls, const std::string& back, const FileStamp& came) {
    if (own != UINT64_MAX && came.size > own) {
      // Its mark: the identity of the log gone back, never its own.
      CarryMadeFile(p, back, own, Hex(p.read ? p.read->stamp.index : 0));
    } else {
      calls.Remove(back);
    }
  };
  SaveCalls& calls = CallsOf(p);
  std::string out = given;
  // The new file that comes out must never stand under a name that asks
  // for its bytes to be carried over.
  if (IsCarryName(out)) Rename(calls, &out, SaveFileName(p.target, p.temp_stamp.index));
  for (int attempt = 1;; ++attempt) {
    std::string back;
    SwapResult result = SwapResult::kFailed;
    calls.Swap(out, p.target, false, &back, &result);
    if (result == SwapResult::kUnsupported) {
      // No swap: the new file keeps a second name while the old log is
      // renamed over it.
      if (calls.LinkAside(p.target, p.temp_stamp.index, &back)) return false;
      ReplaceResult replaced = ReplaceResult::kFailed;
      calls.Replace(out, p.target, &replaced);
      if (replaced == ReplaceResult::kDone) {
        result = SwapResult::kSwapped;
      } else {
        calls.Remove(back);
      }
    }
    if (result == SwapResult::kTaken) {
      // The new file went aside, and another program made a file at the
      // name before the log could take it: the log goes back with it.
      const std::string new_file = std::exchange(back, std::string());
      FileStamp came;
      if (!calls.StampOfPath(new_file, &came) && came.SameFile(p.temp_stamp)) {
        drop_new(calls, new_file, came);
      } else {
        Dispose(p, new_file);
      }
      TakeBack(p, out);
      return true;
    }
    if (result == SwapResult::kSwapped) {
      // Only the new file goes: one that came in meanwhile stays. One that
      // cannot be looked at goes to the trash, where nothing is lost.
      // Where a rename may change the index (FAT), the new file cannot be
      // told from another for sure: it goes to the trash too.
      FileStamp came;
      const bool looked = !calls.StampOfPath(back, &came);
      if (looked && came.SameFile(p.temp_stamp)) {
        drop_new(calls, back, came);
      } else if (!looked || came.MaybeSameFileRenamed(p.temp_stamp)) {
        std::string kept;
        AsideResult aside = AsideResult::kLeft;
        const std::error_code why = calls.PutAside(back, calls.FullPathOf(p.target), &kept, &aside);
        if (aside != AsideResult::kTrashed) NoteKeptFile(p.shown, kept, ReasonText(why));
      }
      return true;
    }
    if (result != SwapResult::kBusy || !WaitForBusyFile(attempt)) return false;
  }
}

// The mark of a save's carry names (CarryName).
std::string Mark(const Placement& p) {
  std::string mark = Hex(p.temp_stamp.index);
  if (p.read && p.read->hashed) mark.append(".").append(Hex(p.read->hash)).append(".").append(Hex(p.read->stamp.size));
  return mark;
}

// Gives the new file its name (when it has none yet) and closes it: the
// moment it is committed, after every wait, so that a save killed while it
// waits leaves no file behind. The file the target holds now is held
// (HoldFile) from here on: when it comes out of the swap, no other save
// takes it for a leftover.
void Commit(Placement& p, CallsFd& fd, CallsFd* old_hold) {
  SaveCalls& calls = CallsOf(p);
  if (!*old_hold) {
    int hold = -1;
    bool taken = false;
    calls.Hold(p.target, -1, true, &hold, &taken);  // none to be had: the save goes on
    *old_hold = CallsFd(calls, hold);
  }
  if (!fd) return;
  // (One named from the start still takes its lasting name here: on
  // Windows it is marked for deletion until then.)
  if (const std::error_code why = calls.NameTemp(fd.get(), p.target, &p.temp)) ThrowCannotCreate(p.shown, why);
  if (const std::error_code why = fd.Close()) ThrowCannotCreate(p.shown, why);
  // In place: the old log comes out of the swap under a name that says
  // what is still to be carried over to the new one, and how to tell it.
  if (p.read) Rename(calls, &p.temp, CarryName(p.target, p.read->stamp.size, p.temp_stamp.size, 0, Mark(p)));
}

// The plain replace of a file system that cannot swap. The file at the
// target first gets a second name beside it (`*out`), so that the rename
// never loses it and what came out is judged as after a swap; where the
// file system has no such links, the save is refused, nothing changed.
// Between the link and the rename, the check that the target is still the
// file linked is all there is (and the lock, against this program's own
// saves). True when a file came out.
bool ReplaceWithoutSwap(const Placement& p, std::string* out) {
  SaveCalls& calls = CallsOf(p);
  try {
    for (int attempt = 1;; ++attempt) {
      if (p.read && !StillAsRead(p)) ThrowChangedMeanwhile(p.shown);
      FileStamp there;
      const std::error_code missing = calls.StampOfPath(p.target, &there);
      if (missing && missing != std::errc::no_such_file_or_directory) ThrowCannotCreate(p.shown, missing);
      if (!missing) {
        if (out->empty()) {
          if (const std::error_code why = calls.LinkAside(p.target, p.temp_stamp.index, out)) ThrowCannotCreate(p.shown, why);
        }
        FileStamp linked;
        if (const std::error_code why = calls.StampOfPath(*out, &linked)) ThrowCannotCreate(p.shown, why);
        if (!linked.SameFile(there) || (p.read && !StillAsRead(p))) ThrowChangedMeanwhile(p.shown);
      }
      ReplaceResult result = ReplaceResult::kFailed;
      const std::error_code why = calls.Replace(p.temp, p.target, &result);
      if (result == ReplaceResult::kDone) return !out->empty();
      if (result == ReplaceResult::kFailed || !WaitForBusyFile(attempt)) ThrowCannotCreate(p.shown, why);
      if (p.meter) p.meter->Check();
    }
  } catch (...) {
    // Nothing replaced: the second name goes.
    if (!out->empty()) calls.Remove(*out);
    out->clear();
    throw;
  }
}

// Until the swap: nothing has changed, and a stop is honoured.
bool Swap(Placement& p, CallsFd& fd, CallsFd* old_hold, std::string* out) {
  SaveCalls& calls = CallsOf(p);
  const ReadLog* const read = p.read;
  const Clock::time_point start = Clock::now();
  for (int busy = 1;;) {
    Hook(ReplaceStep::kBeforeCheck);
    if (read) {
      // The slower test first, so that the last one before the swap is the
      // quick look at the file itself. A test that cannot tell goes on:
      // the check after the swap still keeps every byte.
      bool held = false;
      calls.HeldOpenForWriting(p.target, &held);
      if (held) {
        // Most such holds last as long as one game is written.
        if (Past(start, kWriterWaitMs)) ThrowHeldOpen(p.shown);
        Pause(p.meter, 20);
        continue;
      }
      if (!StillAsRead(p)) ThrowChangedMeanwhile(p.shown);
    }
    if (p.meter) p.meter->Check();  // the last moment a stop changes nothing
    Hook(ReplaceStep::kBeforeRename);
    Commit(p, fd, old_hold);
    SwapResult result = SwapResult::kFailed;
    const std::error_code why = calls.Swap(p.temp, p.target, read == nullptr, out, &result);
    if (result == SwapResult::kSwapped || result == SwapResult::kNew) {
      Hook(ReplaceStep::kAfterRename);
      return result == SwapResult::kSwapped;
    }
    if (result == SwapResult::kGone) ThrowChangedMeanwhile(p.shown);
    if (result == SwapResult::kTaken) {
      // Another program made a file at the name while it stood empty (the
      // new file is still where it was). A file that is not a log read
      // goes where a replaced file goes, and the swap is tried again over
      // the one made; a log read goes back, with what was made after it.
      const std::string aside = std::exchange(*out, std::string());
      if (!read) {
        Dispose(p, aside);
        if (!WaitForBusyFile(busy++)) ThrowChangedMeanwhile(p.shown);
        continue;
      }
      if (const std::error_code lost = TakeBack(p, aside)) ThrowCannotCreate(p.shown, lost);
      ThrowChangedMeanwhile(p.shown);
    }
    if (result == SwapResult::kUnsupported) {
      out->clear();
      const bool swapped = ReplaceWithoutSwap(p, out);
      Hook(ReplaceStep::kAfterRename);
      return swapped;
    }
    if (result == SwapResult::kFailed || !WaitForBusyFile(busy++)) ThrowCannotCreate(p.shown, why);
    if (p.meter) p.meter->Check();
  }
}

// The file that came out of a swap (at `out`, beside the target) goes:
// into the trash, else kept beside the target and the user told where;
// removed only when asked.
void Dispose(const Placement& p, const std::string& out) {
  SaveCalls& calls = CallsOf(p);
  if (!p.trash || replaced_files == ReplacedFiles::kRemoved) {
    calls.Remove(out);
    return;
  }
  std::string kept;
  AsideResult aside = AsideResult::kLeft;
  const std::error_code why = calls.PutAside(out, calls.FullPathOf(p.target), &kept, &aside);
  if (aside == AsideResult::kTrashed) return;
  // Shown in the target's folder as the user's path spells it.
  const std::string shown_kept = std::string(FolderPart(p.target)) + kept.substr(FolderPart(kept).size());
  NoteKeptFile(p.shown, shown_kept, ReasonText(why));
}

// An old log that a program still wrote to when the save had waited
// kCarryWaitMs for it, after another program had written to the new log
// (so that it could not go back), stays beside its target under its carry
// name; so does one whose save was killed while it carried over. Every
// save into the folder carries what came since, before anything else,
// until no program holds it; then it goes as a replaced file goes
// (Dispose). A file whose save still runs is held by it (HoldFile) and left
// to it.
std::mutex pending_mutex;
std::set<std::string> pending_folders;  // where this process left such a file

// The next save into the folder of `target` finishes a carry-over.
void LeavePending(const std::string& target) {
  std::lock_guard lock(pending_mutex);
  pending_folders.insert(std::string(FolderPart(target)));
}

// Whether the `piece` bytes of the old log `path` from `carried` on are in
// the log `target` past its first `at` bytes: a save killed between the
// two renames of a piece (CarryOver) appended them or not.
bool PieceReachedLog(SaveCalls& calls, const std::string& path, const std::string& target, std::uint64_t carried,
                     std::uint64_t at, std::uint64_t piece) {
  int opened = -1;
  if (calls.OpenExisting(path, false, &opened)) return false;
  CallsFd in(calls, opened);
  std::string bytes(static_cast<std::size_t>(piece), '\0');
  std::size_t n = 0;
  if (calls.ReadAt(in.get(), carried, bytes.data(), bytes.size(), &n) || n != bytes.size()) return false;
  if (calls.OpenExisting(target, false, &opened)) return false;
  CallsFd log(calls, opened);
  // The log past `at`, a window at a time that keeps the piece's length
  // less one byte of the one before.
  std::string window;
  std::vector<char> buffer(256 << 10);
  for (std::uint64_t offset = at;;) {
    std::size_t got = 0;
    if (calls.ReadAt(log.get(), offset, buffer.data(), buffer.size(), &got) || got == 0) return false;
    offset += got;
    window.append(buffer.data(), got);
    if (window.find(bytes) != std::string::npos) return true;
    if (window.size() >= bytes.size()) window.erase(0, window.size() - (bytes.size() - 1));
  }
}

// A save's file that no process holds goes to the trash under its target's
// dated name: with " 途中" (unfinished) for a new file never put in place,
// the old log's own dated name for an old log; where no trash takes it, it
// is kept beside the target under that name, and the user told. The caller
// has let go of it first: a trash that deletes for good (Windows's, where
// none can be had) deletes a file still open only once it is closed, after
// the check that caught the delete.
void PutLeftoverAside(SaveCalls& calls, const std::string& folder, const std::string& path, const std::string& target_name,
                      bool unfinished) {
  if (replaced_files == ReplacedFiles::kRemoved) {
    calls.Remove(path);
    return;
  }
  const std::string target = folder + target_name;
  const std::string dated = NameBeside(target, LocalTime(std::time(nullptr)), 1, unfinished ? " 途中" : "");
  std::string kept;
  AsideResult aside = AsideResult::kLeft;
  const std::error_code why = calls.PutAside(path, calls.FullPathOf(dated), &kept, &aside);
  if (aside == AsideResult::kTrashed) return;
  const std::string shown_kept = folder + kept.substr(FolderPart(kept).size());
  NoteKeptFile(target, shown_kept, ReasonText(why));
}

// The numbers of `text`, hex, separated by dots, into `numbers`; false
// unless there are 1 to `most` of them.
bool HexFields(std::string_view text, std::vector<std::uint64_t>* numbers, std::size_t most) {
  numbers->clear();
  for (std::size_t at = 0; at <= text.size() && numbers->size() < most;) {
    const std::size_t end = std::min(text.find('.', at), text.size());
    if (end == at || end - at > 16) return false;
    std::uint64_t value = 0;
    for (const char c : text.substr(at, end - at)) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    numbers->push_back(value);
    at = end + 1;
    if (end == text.size()) return true;
  }
  return false;
}

// Carries over what the pending file `name` in `folder` holds past its
// count; a failure leaves it for the next save.
void FinishCarryOver(SaveCalls& calls, const std::string& folder, const std::string& name) {
  const std::size_t count_end = name.find('-', sizeof kCarryPrefix - 1);
  const std::size_t random_end = count_end == std::string::npos ? count_end : name.find('-', count_end + 1);
  if (random_end == std::string::npos || random_end + 1 >= name.size()) return;
  // "count", or "count.at.piece".
  std::uint64_t numbers[3] = {0, 0, 0};
  int fields = 0;
  for (std::size_t at = sizeof kCarryPrefix - 1; at < count_end && fields < 3; ++fields) {
    const std::size_t end = std::min(name.find('.', at), count_end);
    const std::string number = name.substr(at, end - at);
    if (number.empty() || number.size() > 19 || number.find_first_not_of("0123456789") != std::string::npos) return;
    numbers[fields] = std::stoull(number);
    at = end + 1;
  }
  if (fields != 1 && fields != 3) return;
  const std::string mark = name.substr(count_end + 1, random_end - count_end - 1);
  std::string path = folder + name;
  std::string target_name = name.substr(random_end + 1);
  // (Windows names the old log that comes out of its swap after the new
  // file, with ".old": a save killed right then leaves that name.)
  FileStamp there;
  if (target_name.ends_with(".old") && calls.StampOfPath(folder + target_name, &there)) {
    target_name.resize(target_name.size() - 4);
  }
  const std::string target = folder + target_name;
  // Its save still runs, or another save carries it over now.
  int hold = -1;
  bool taken = false;
  if (calls.Hold(path, -1, false, &hold, &taken) || !taken) return;
  CallsFd held_by_this(calls, hold);
  // Judged first where its save was killed before it could: the new file
  // itself (killed before the swap), or a file other than the log as read
  // (its save would have put it back), is put aside instead.
  std::vector<std::uint64_t> marked;
  FileStamp stamp;
  if (calls.StampOfPath(path, &stamp)) return;
  if (HexFields(mark, &marked, 3) && (marked.size() == 1 || marked.size() == 3)) {
    if (stamp.index == marked[0]) {
      held_by_this.Close();
      PutLeftoverAside(calls, folder, path, target_name, true);
      return;
    }
    if (marked.size() == 3) {
      ReadLog read;
      read.stamp.size = marked[2];
      read.hashed = true;
      read.hash = marked[1];
      bool same = false;
      if (stamp.size < read.stamp.size || PrefixAsRead(calls, path, read, stamp, &same) || !same) {
        held_by_this.Close();
        PutLeftoverAside(calls, folder, path, target_name, false);
        return;
      }
    }
  }
  std::uint64_t carried = numbers[0];
  if (numbers[2] > 0 && numbers[2] <= (std::uint64_t{1} << 26) &&
      PieceReachedLog(calls, path, target, numbers[0], numbers[1], numbers[2])) {
    carried += numbers[2];
  }
  if (CarryOver(calls, &path, target, &carried, mark)) return;
  bool held = false;
  calls.HeldOpenForWriting(path, &held);
  if (held) {
    std::lock_guard lock(pending_mutex);
    pending_folders.insert(folder);
    return;
  }
  // Let go: what came before it did, and the file goes.
  if (CarryOver(calls, &path, target, &carried, mark)) return;
  Placement p;
  p.target = target;
  p.shown = target;
  p.calls = &calls;
  held_by_this.Close();
  Dispose(p, path);
}

// Every pending carry-over in the folder of `target`.
void FinishCarryOvers(SaveCalls& calls, const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name.compare(0, sizeof kCarryPrefix - 1, kCarryPrefix) == 0) FinishCarryOver(calls, folder, name);
  }
}

// A save's file that no process holds: the new file of a save killed
// before it was in place goes to the trash as its target's dated name with
// " 途中" (unfinished), the old log of one killed right after its swap as
// the old log's own dated name; where no trash takes it, it is kept beside
// the target under that name, and the user told.
void SweepSaveFile(SaveCalls& calls, const std::string& folder, const std::string& name) {
  std::uint64_t identity = 0;
  std::string target_name;
  if (!ParseSaveFileName(name, &identity, &target_name)) return;
  const std::string path = folder + name;
  int hold = -1;
  bool taken = false;
  if (calls.Hold(path, -1, false, &hold, &taken) || !taken) return;
  CallsFd held_by_this(calls, hold);
  FileStamp stamp;
  if (calls.StampOfPath(path, &stamp)) return;
  // (Where the new file's identity is not known before it is made, the old
  // log comes out of the swap under its name with ".old".)
  bool old_log = identity != 0 && stamp.index != identity;
  if (identity == 0 && target_name.ends_with(".old")) {
    old_log = true;
    target_name.resize(target_name.size() - 4);
  }
  held_by_this.Close();
  PutLeftoverAside(calls, folder, path, target_name, !old_log);
}

int old_leftover_age = kOldLeftoverAgeS;

// The name of the file among `names` in `folder` that the file `path`
// begins as (its first line), a log of which it is a version; else its own
// name without the leading dot and a ".old", as a ".txt".
std::string TargetOfOldLeftover(SaveCalls& calls, const std::string& folder, const std::vector<std::string>& names,
                                const std::string& name) {
  const std::string path = folder + name;
  int looked = 0;
  for (const std::string& candidate : names) {
    if (candidate.starts_with(".") || !HasExtension(candidate, ".txt")) continue;
    if (++looked > 1000) break;
    bool alike = false;
    if (!BeginsLikeLog(calls, path, folder + candidate, &alike) && alike) return candidate;
  }
  std::string own = name.substr(1);
  if (own.ends_with(".old")) own.resize(own.size() - 4);
  return own + ".txt";
}

// A save's file of an earlier version of this program, once no process
// can still own it, goes to the trash under its target's dated name.
void SweepOldSaveFile(SaveCalls& calls, const std::string& folder, const std::vector<std::string>& names,
                      const std::string& name) {
  unsigned long process = 0;
  bool backup = false;
  if (!ParseOldSaveFileName(name, &process, &backup)) return;
  const std::string path = folder + name;
  const bool ours = process == CurrentProcessId();
  if ((backup || !ours) && ProcessRunning(process)) {
    // Its process may still be saving (or its id is another's now): swept
    // only once it has been left alone far longer than a save waits.
    const std::int64_t age = SecondsSinceChange(path);
    if (age < 0 || age < old_leftover_age) return;
  }
  int hold = -1;
  bool taken = false;
  if (calls.Hold(path, -1, false, &hold, &taken) || !taken) return;
  CallsFd held_by_this(calls, hold);
  const std::string target_name = TargetOfOldLeftover(calls, folder, names, name);
  held_by_this.Close();
  PutLeftoverAside(calls, folder, path, target_name, false);
}

// The sweep of the folder of `target`: its save files the first time, its
// carry-overs then, and again whenever asked (`carries`) or this process
// left one.
void Sweep(const std::string& target, bool carries) {
  const std::string folder(FolderPart(target));
  static std::mutex mutex;
  static std::set<std::string> swept;
  SaveCalls& calls = CurrentFiles().Calls();
  bool first = false;
  {
    std::lock_guard swept_lock(mutex);
    first = swept.insert(folder).second;
  }
  bool pending = false;
  {
    std::lock_guard lock(pending_mutex);
    pending = pending_folders.erase(folder) > 0;
  }
  if (!first && !carries && !pending) return;
  // Everything swept is named so: a folder without such a file (most) has
  // nothing to sweep, and the system is asked for those names alone, not
  // for the whole folder (on Windows, also not twice).
  if (CurrentFiles().FolderEntries(folder, kOwnFilesStart).empty()) return;
  // A log a killed swap left under its aside name goes back first, lest it
  // be taken for a leftover.
  if (first) calls.RestoreCutShortSwaps(target, false);
  const std::vector<std::string> names = CurrentFiles().FolderEntries(folder, {});
  FinishCarryOvers(calls, folder, names);
  if (!first) return;
  for (const std::string& name : names) {
    if (!name.starts_with(kTempPrefix)) continue;
    SweepSaveFile(calls, folder, name);
    SweepOldSaveFile(calls, folder, names, name);
  }
}

}  // namespace

// A process killed while it saved may have left a file beside the target:
// the old log still carrying over, an old log that came out of its swap, or
// a finished new one. The first save (or read) of this process in a folder
// carries the first over and puts the others aside, those no process holds.
void SweepLeftovers(const std::string& target) { Sweep(target, false); }

void SetReplacedFiles(ReplacedFiles where) { replaced_files = where; }

void SetOldLeftoverAgeForTesting(int seconds) { old_leftover_age = seconds < 0 ? kOldLeftoverAgeS : seconds; }

void SetPlacementHookForTesting(std::function<void(ReplaceStep)> hook) { placement_hook = std::move(hook); }

SwapVerdict JudgeSwap(const FileStamp& read, bool known, const FileStamp& came, bool prefix_as_read) {
  if (!known || !came.MaybeSameFileRenamed(read) || came.size < read.size || !prefix_as_read) return SwapVerdict::kChanged;
  return came.size == read.size ? SwapVerdict::kAsRead : SwapVerdict::kAppended;
}

void PutInPlace(const Placement& given) {
  Placement p = given;
  SaveCalls& calls = CallsOf(p);
  p.calls = &calls;
  CallsFd fd(calls, std::exchange(p.fd, -1));
  const ReadLog* const read = p.read;
  std::string out;
  std::optional<SaveLock> lock;
  // (Let go of before the lock: declared after it.)
  const CallsFd new_hold(calls, std::exchange(p.hold, -1));
  CallsFd old_hold;  // the file that stood at the target, once the swap is near
  try {
    if (read && read->cut_at_nul) ThrowNulInside(p.shown);
    if (read) lock.emplace(calls, p.target, p.shown, p.meter);
    // Under the lock, what a save of another process left to carry over
    // reaches the log first.
    Sweep(p.target, read != nullptr);
    if (!Swap(p, fd, &old_hold, &out)) return;
  } catch (...) {
    fd.Close();
    if (!p.temp.empty()) calls.Remove(p.temp);  // not swapped: the new file is still there
    throw;
  }
  // Swapped: the result stands from here on, whatever is asked.
  if (!read) {
    Dispose(p, out);
    return;
  }
  const std::uint64_t size = read->stamp.size;
  FileStamp came;
  std::error_code why = calls.StampOfPath(out, &came);
  const bool known = !why;
  bool prefix_as_read = false;
  if (known && came.MaybeSameFileRenamed(read->stamp) && came.size >= size) why = PrefixAsRead(calls, out, *read, came, &prefix_as_read);
  const SwapVerdict verdict = JudgeSwap(read->stamp, known, came, prefix_as_read);
  if (verdict == SwapVerdict::kChanged) {
    // Another program put a file in place of the log, or rewrote it: the
    // log goes back as that program left it (and with what was appended
    // to the new log by name meanwhile).
    PutBack(p, out, p.temp_stamp.size);
    if (why) ThrowCannotCreate(p.shown, why);
    ThrowChangedMeanwhile(p.shown);
  }
  std::uint64_t carried = size;
  bool held = false;
  calls.HeldOpenForWriting(out, &held);
  if (verdict == SwapVerdict::kAsRead && !held) {
    // No program holds the old log now, and none can open it by its name
    // any more: still at the size read, it has nothing to carry over. (A
    // program that opened it before the swap may have written and let go
    // while the save looked at it; that is carried over below.)
    FileStamp now;
    if (!calls.StampOfPath(out, &now) && now.size == size) {
      Dispose(p, out);
      return;
    }
  }
  // What was appended to the log before the swap, and what a program that
  // opened it before writes to it after, is carried over to the new log,
  // for as long as such a program keeps it open (kCarryWaitMs at the most).
  // The old log's name says from here on what is left to carry, so that
  // the next save into the folder finishes it should this one be killed.
  // (The swap put it there at once, unless it names what comes out itself,
  // as Windows does, or there was none and it was linked aside.)
  const std::string mark = Mark(p);
  bool carry_named = out == p.temp && IsCarryName(out);
  if (!carry_named) carry_named = !Rename(calls, &out, CarryName(p.target, carried, p.temp_stamp.size, 0, mark));
  const Clock::time_point swapped = Clock::now();
  // The new log as this save left it, the bytes carried over since
  // included: it may go back then, nothing else having been written to it.
  const auto as_left = [&] {
    FileStamp now;
    return !calls.StampOfPath(p.target, &now) && now.MaybeSameFileRenamed(p.temp_stamp) &&
           now.size == p.temp_stamp.size + (carried - size);
  };
  // Bytes that cannot be carried over (a full disk, the file-size limit):
  // the log goes back with them, and the save fails with the reason.
  const auto carry_over = [&] {
    // Bytes still to be carried over, and others already appended to the
    // new log by name (a client that wrote to the old log it held, then
    // opened the log anew): those would follow what came after them. The
    // log goes back instead, with the bytes by name after its own.
    // Where it cannot go back, they are carried over all the same, and
    // the save fails.
    const std::uint64_t own = p.temp_stamp.size + (carried - size);
    bool crossed = false;
    std::error_code why = CarryOver(calls, &out, p.target, &carried, mark, own, &crossed);
    if (!why && crossed) {
      if (PutBack(p, out, p.temp_stamp.size + (carried - size))) ThrowChangedMeanwhile(p.shown);
      why = CarryOver(calls, &out, p.target, &carried, mark);
      if (!why) ThrowChangedMeanwhile(p.shown);
    }
    if (!why) return;
    // (What did get there counts in `carried`, and goes with the new file.)
    if (as_left()) PutBack(p, out);
    ThrowCannotCreate(p.shown, why);
  };
  for (;;) {
    carry_over();
    held = false;
    calls.HeldOpenForWriting(out, &held);
    if (!held) break;
    if (Past(swapped, kCarryWaitMs)) {
      // It does not let go: the log goes back with all it wrote, as long
      // as the new one is still as this save left it.
      if (as_left() && PutBack(p, out)) ThrowHeldOpen(p.shown);
      // Else every byte it wrote so far is in the log, and what it writes
      // later the next save into the folder carries over (the old log's
      // name says from where).
      if (!carry_named) Rename(calls, &out, CarryName(p.target, carried, 0, 0, mark));
      std::lock_guard pending(pending_mutex);
      pending_folders.insert(std::string(FolderPart(p.target)));
      return;
    }
    if (p.meter) p.meter->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  carry_over();  // what came before the last writer let go
  Dispose(p, out);
}

}  // namespace textlog
