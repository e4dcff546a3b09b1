#include "files/in_place_guard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <optional>
#include <thread>
#include <vector>

#include "files/failure.h"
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

// Appends what the file `from` holds past `*carried` to the file `to`,
// flushed; the reason when it cannot (`*carried` then counts what did get
// there).
std::error_code CarryOver(SaveCalls& calls, const std::string& from, const std::string& to, std::uint64_t* carried) {
  int opened = -1;
  if (const std::error_code why = calls.OpenExisting(from, false, &opened)) return why;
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
    if (const std::error_code why = calls.Write(out.get(), buffer, n)) return why;
    *carried += n;
  }
  bool stopped = false;
  if (const std::error_code why = calls.Flush(out.get(), [] { return true; }, &stopped)) return why;
  return out.Close();
}

// Swaps the file that came out (`out`) back into the target's place; the
// new file that comes out again is removed. False when it could not be
// done (both files then stay where they are).
bool PutBack(const Placement& p, const std::string& out) {
  SaveCalls& calls = CallsOf(p);
  for (int attempt = 1;; ++attempt) {
    std::string back;
    SwapResult result = SwapResult::kFailed;
    calls.Swap(out, p.target, false, &back, &result);
    if (result == SwapResult::kSwapped) {
      // Only the new file goes: one that came in meanwhile stays. One that
      // cannot be looked at goes to the trash, where nothing is lost.
      FileStamp came;
      if (calls.StampOfPath(back, &came)) {
        std::string kept;
        AsideResult aside = AsideResult::kLeft;
        const std::error_code why = calls.PutAside(back, FullPathOf(p.target), &kept, &aside);
        if (aside != AsideResult::kTrashed) NoteKeptFile(p.shown, kept, ReasonText(why));
      } else if (came.SameFile(p.temp_stamp)) {
        calls.Remove(back);
      }
      return true;
    }
    if (result != SwapResult::kBusy || !WaitForBusyFile(attempt)) return false;
  }
}

// The plain replace of a file system that cannot swap: the check right
// before the rename is all there is (and the lock, against this program's
// own saves).
void ReplaceWithoutSwap(const Placement& p) {
  for (int attempt = 1;; ++attempt) {
    if (p.read && !StillAsRead(p)) ThrowChangedMeanwhile(p.shown);
    ReplaceResult result = ReplaceResult::kFailed;
    const std::error_code why = CallsOf(p).Replace(p.temp, p.target, &result);
    if (result == ReplaceResult::kDone) return;
    if (result == ReplaceResult::kFailed || !WaitForBusyFile(attempt)) ThrowCannotCreate(p.shown, why);
    if (p.meter) p.meter->Check();
  }
}

// Until the swap: nothing has changed, and a stop is honoured.
bool Swap(const Placement& p, std::string* out) {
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
    SwapResult result = SwapResult::kFailed;
    const std::error_code why = calls.Swap(p.temp, p.target, read == nullptr, out, &result);
    if (result == SwapResult::kSwapped || result == SwapResult::kNew) {
      Hook(ReplaceStep::kAfterRename);
      return result == SwapResult::kSwapped;
    }
    if (result == SwapResult::kGone) ThrowChangedMeanwhile(p.shown);
    if (result == SwapResult::kUnsupported) {
      ReplaceWithoutSwap(p);
      return false;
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
  const std::error_code why = calls.PutAside(out, FullPathOf(p.target), &kept, &aside);
  if (aside == AsideResult::kTrashed) return;
  // Shown in the target's folder as the user's path spells it.
  const std::string shown_kept = std::string(FolderPart(p.target)) + kept.substr(FolderPart(kept).size());
  NoteKeptFile(p.shown, shown_kept, ReasonText(why));
}

// An old log that a program still wrote to when the save had waited
// kCarryWaitMs for it, after another program had written to the new log
// (so that it could not go back): kept beside its target as kCarryPrefix,
// the number of its bytes carried over so far, "-", a random part, "-" and
// the target's name. Every save into the folder carries what came since,
// before anything else, until no program holds it; then it goes as a
// replaced file goes (Dispose).
constexpr char kCarryPrefix[] = ".pokunari-carry-";
std::mutex pending_mutex;
std::set<std::string> pending_folders;  // where this process left such a file

std::string CarryName(const std::string& target, std::uint64_t carried) {
  static std::atomic<unsigned> made{0};
  const auto now = static_cast<unsigned long long>(Clock::now().time_since_epoch().count());
  const std::string name = target.substr(FolderPart(target).size());
  return std::string(FolderPart(target)) + kCarryPrefix + std::to_string(carried) + "-" + TagOfName(std::to_string(now) + "-" + std::to_string(made++)) +
         "-" + name;
}

// Carries over what the pending file `name` in `folder` holds past its
// count; a failure leaves it for the next save.
void FinishCarryOver(SaveCalls& calls, const std::string& folder, const std::string& name) {
  const std::size_t count_end = name.find('-', sizeof kCarryPrefix - 1);
  const std::size_t random_end = count_end == std::string::npos ? count_end : name.find('-', count_end + 1);
  if (random_end == std::string::npos || random_end + 1 >= name.size()) return;
  const std::string count = name.substr(sizeof kCarryPrefix - 1, count_end - (sizeof kCarryPrefix - 1));
  if (count.empty() || count.size() > 19 || count.find_first_not_of("0123456789") != std::string::npos) return;
  const std::string path = folder + name;
  const std::string target = folder + name.substr(random_end + 1);
  const std::uint64_t from = std::stoull(count);
  std::uint64_t carried = from;
  if (CarryOver(calls, path, target, &carried)) return;
  bool held = false;
  calls.HeldOpenForWriting(path, &held);
  if (held) {
    ReplaceResult renamed = ReplaceResult::kFailed;
    if (carried != from) calls.Replace(path, CarryName(target, carried), &renamed);
    std::lock_guard lock(pending_mutex);
    pending_folders.insert(folder);
    return;
  }
  // Let go: what came before it did, and the file goes.
  if (CarryOver(calls, path, target, &carried)) return;
  Placement p;
  p.target = target;
  p.shown = target;
  p.calls = &calls;
  Dispose(p, path);
}

// Every pending carry-over in the folder of `target`.
void FinishCarryOvers(SaveCalls& calls, const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name.compare(0, sizeof kCarryPrefix - 1, kCarryPrefix) == 0) FinishCarryOver(calls, folder, name);
  }
}

}  // namespace

// A process killed right around its swap (the OOM killer, a logout) may
// have left a temporary file beside the target: an old log that came out,
// or a finished new one. The first save into a folder sends those of
// processes no longer running to the trash (or removes them, as asked).
void SweepLeftovers(const std::string& target) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  const std::string folder(FolderPart(target));
  SaveCalls& calls = CurrentFiles().Calls();
  {
    std::lock_guard lock(pending_mutex);
    if (pending_folders.erase(folder) > 0) {
      std::lock_guard swept_lock(mutex);
      swept.insert(folder);
    } else {
      std::lock_guard swept_lock(mutex);
      if (!swept.insert(folder).second) return;
    }
  }
  const std::vector<std::string> names = FolderEntries(folder);
  FinishCarryOvers(calls, folder, names);
  // Only this machine's: on a shared folder, another machine's process
  // cannot be looked at.
  const std::string prefix = kTempPrefix + MachineTag() + "-";
  for (const std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string id = name.substr(prefix.size(), name.find('-', prefix.size()) - prefix.size());
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos || id.size() > 9) continue;
    const unsigned long process = std::stoul(id);
    if (process == CurrentProcessId() || ProcessRunning(process)) continue;
    const std::string path = folder + name;
    // Where no trash takes it, it stays: it may be a log a killed save
    // had swapped out.
    TrashResult trashed = TrashResult::kFailed;
    if (replaced_files == ReplacedFiles::kRemoved) {
      calls.Remove(path);
    } else {
      calls.Trash(path, path, &trashed);
    }
  }
}

void SetReplacedFiles(ReplacedFiles where) { replaced_files = where; }

void SetPlacementHookForTesting(std::function<void(ReplaceStep)> hook) { placement_hook = std::move(hook); }

SwapVerdict JudgeSwap(const FileStamp& read, bool known, const FileStamp& came, bool prefix_as_read) {
  if (!known || !came.SameFile(read) || came.size < read.size || !prefix_as_read) return SwapVerdict::kChanged;
  return came.size == read.size ? SwapVerdict::kAsRead : SwapVerdict::kAppended;
}

void PutInPlace(const Placement& given) {
  Placement p = given;
  SaveCalls& calls = CallsOf(p);
  p.calls = &calls;
  const ReadLog* const read = p.read;
  std::string out;
  std::optional<SaveLock> lock;
  SweepLeftovers(p.target);
  try {
    if (read && read->cut_at_nul) ThrowNulInside(p.shown);
    if (read) lock.emplace(calls, p.target, p.shown, p.meter);
    if (!Swap(p, &out)) return;
  } catch (...) {
    calls.Remove(p.temp);  // not swapped: the new file is still there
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
  if (known && came.SameFile(read->stamp) && came.size >= size) why = PrefixAsRead(calls, out, *read, came, &prefix_as_read);
  const SwapVerdict verdict = JudgeSwap(read->stamp, known, came, prefix_as_read);
  if (verdict == SwapVerdict::kChanged) {
    // Another program put a file in place of the log, or rewrote it: the
    // log goes back as that program left it.
    PutBack(p, out);
    if (why) ThrowCannotCreate(p.shown, why);
    ThrowChangedMeanwhile(p.shown);
  }
  // What was appended to the log before the swap, and what a program that
  // opened it before writes to it after, is carried over to the new log,
  // for as long as such a program keeps it open (kCarryWaitMs at the most).
  std::uint64_t carried = size;
  const Clock::time_point swapped = Clock::now();
  // The new log as this save left it, the bytes carried over since
  // included: it may go back then, nothing else having been written to it.
  const auto as_left = [&] {
    FileStamp now;
    return !calls.StampOfPath(p.target, &now) && now.SameFile(p.temp_stamp) &&
           now.size == p.temp_stamp.size + (carried - size);
  };
  // Bytes that cannot be carried over (a full disk, the file-size limit):
  // the log goes back with them, and the save fails with the reason.
  const auto carry_over = [&] {
    const std::error_code why = CarryOver(calls, out, p.target, &carried);
    if (!why) return;
    // (What did get there counts in `carried`, and goes with the new file.)
    if (as_left()) PutBack(p, out);
    ThrowCannotCreate(p.shown, why);
  };
  for (;;) {
    carry_over();
    bool held = false;
    calls.HeldOpenForWriting(out, &held);
    if (!held) break;
    if (Past(swapped, kCarryWaitMs)) {
      // It does not let go: the log goes back with all it wrote, as long
      // as the new one is still as this save left it.
      if (as_left() && PutBack(p, out)) ThrowHeldOpen(p.shown);
      // Else every byte it wrote so far is in the log, and what it writes
      // later the next save into the folder carries over.
      ReplaceResult renamed = ReplaceResult::kFailed;
      calls.Replace(out, CarryName(p.target, carried), &renamed);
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
