#include "textlog/in_place_guard.h"

#include <chrono>
#include <mutex>
#include <set>
#include <optional>
#include <thread>

#include "textlog/cp932.h"
#include "textlog/failure.h"
#include "textlog/notices.h"
#include "textlog/progress.h"
#include "textlog/trash.h"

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

// Holds TryLockSaves's lock while it lives: waited for (at most
// kLockWaitMs, after which the save goes on without it: the swap's check
// still keeps every change).
class SaveLock {
 public:
  // `shown`: the target as the user gave it, for the notice of a wait.
  SaveLock(const std::string& target, const std::string& shown, ProgressMeter* meter) {
    const Clock::time_point start = Clock::now();
    bool told = false;
    while (!TryLockSaves(target, &lock_) && !Past(start, kLockWaitMs)) {
      if (!told && Past(start, kLockNoticeMs)) {
        told = true;
        TellWaiting("別の pokunari がファイル " + ShowableUtf8(shown) + " を保存し終えるのを待っています");
      }
      Pause(meter, 20);
    }
  }
  ~SaveLock() { UnlockSaves(lock_); }
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

 private:
  std::intptr_t lock_ = -1;
};

// The target is still exactly the log as read.
bool StillAsRead(const Placement& p) {
  FileStamp now;
  return StampOfPath(p.target, &now) && now == p.read->stamp;
}

// The bytes of the file at `path` from `offset` are `expected`.
bool BytesAre(const std::string& path, std::uint64_t offset, const std::string& expected) {
  UniqueFd fd(OpenExisting(path, false));
  if (!fd) return false;
  std::string got(expected.size(), '\0');
  std::size_t have = 0;
  while (have < got.size()) {
    const long long n = ReadAt(fd.get(), offset + have, got.data() + have, got.size() - have);
    if (n <= 0) return false;
    have += static_cast<std::size_t>(n);
  }
  return got == expected;
}

// Appends what the file `from` holds past `*carried` to the file `to`.
void CarryOver(const std::string& from, const std::string& to, std::uint64_t* carried) {
  UniqueFd in(OpenExisting(from, false));
  FileStamp now;
  if (!in || !StampOf(in.get(), &now) || now.size <= *carried) return;
  UniqueFd out(OpenExisting(to, true));
  if (!out) return;
  static thread_local char buffer[64 << 10];
  for (;;) {
    const long long n = ReadAt(in.get(), *carried, buffer, sizeof buffer);
    if (n <= 0 || !WriteAll(out.get(), buffer, static_cast<std::size_t>(n))) break;
    *carried += static_cast<std::uint64_t>(n);
  }
  FlushFile(out.get());
}

// Swaps the file that came out (`out`) back into the target's place; the
// new file that comes out again is removed. False when it could not be
// done (both files then stay where they are).
bool PutBack(const Placement& p, const std::string& out) {
  for (int attempt = 1;; ++attempt) {
    std::string back;
    const SwapResult result = SwapInto(out, p.target, false, &back);
    if (result == SwapResult::kSwapped) {
      // Only the new file goes: one that came in meanwhile stays.
      FileStamp came;
      if (StampOfPath(back, &came) && came.SameFile(p.temp_stamp)) RemoveFile(back);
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
    const ReplaceResult result = ReplaceWith(p.temp, p.target);
    if (result == ReplaceResult::kDone) return;
    const std::error_code why = LastError();
    if (result == ReplaceResult::kFailed || !WaitForBusyFile(attempt)) ThrowCannotCreate(p.shown, why);
    if (p.meter) p.meter->Check();
  }
}

// Until the swap: nothing has changed, and a stop is honoured.
bool Swap(const Placement& p, std::string* out) {
  const ReadLog* const read = p.read;
  const Clock::time_point start = Clock::now();
  for (int busy = 1;;) {
    Hook(ReplaceStep::kBeforeCheck);
    if (read) {
      // The slower test first, so that the last one before the swap is the
      // quick look at the file itself.
      if (HeldOpenForWriting(p.target)) {
        // Most such holds last as long as one game is written.
        if (Past(start, kWriterWaitMs)) ThrowHeldOpen(p.shown);
        Pause(p.meter, 20);
        continue;
      }
      if (!StillAsRead(p)) ThrowChangedMeanwhile(p.shown);
    }
    if (p.meter) p.meter->Check();  // the last moment a stop changes nothing
    Hook(ReplaceStep::kBeforeRename);
    const SwapResult result = SwapInto(p.temp, p.target, read == nullptr, out);
    const std::error_code why = LastError();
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
  if (!p.trash || replaced_files == ReplacedFiles::kRemoved) {
    RemoveFile(out);
    return;
  }
  std::string kept;
  std::error_code why;
  if (PutAside(out, FullPathOf(p.target), &kept, &why) == AsideResult::kTrashed) return;
  // Shown in the target's folder as the user's path spells it.
  const std::string shown_kept = std::string(FolderPart(p.target)) + kept.substr(FolderPart(kept).size());
  NoteKeptFile(p.shown, shown_kept, why ? why.message() : std::string());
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
  {
    std::lock_guard lock(mutex);
    if (!swept.insert(folder).second) return;
  }
  // Only this machine's: on a shared folder, another machine's process
  // cannot be looked at.
  const std::string prefix = kTempPrefix + MachineTag() + "-";
  for (const std::string& name : FolderEntries(folder)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string id = name.substr(prefix.size(), name.find('-', prefix.size()) - prefix.size());
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos || id.size() > 9) continue;
    const unsigned long process = std::stoul(id);
    if (process == CurrentProcessId() || ProcessRunning(process)) continue;
    const std::string path = folder + name;
    if (replaced_files == ReplacedFiles::kRemoved || MoveToTrash(path, path) != TrashResult::kTrashed) RemoveFile(path);
  }
}

void SetReplacedFiles(ReplacedFiles where) { replaced_files = where; }

void SetPlacementHookForTesting(std::function<void(ReplaceStep)> hook) { placement_hook = std::move(hook); }

void PutInPlace(const Placement& p) {
  const ReadLog* const read = p.read;
  std::string out;
  std::optional<SaveLock> lock;
  SweepLeftovers(p.target);
  try {
    if (read && read->cut_at_nul) ThrowNulInside(p.shown);
    if (read) lock.emplace(p.target, p.shown, p.meter);
    if (!Swap(p, &out)) return;
  } catch (...) {
    RemoveFile(p.temp);  // not swapped: the new file is still there
    throw;
  }
  // Swapped: the result stands from here on, whatever is asked.
  if (!read) {
    Dispose(p, out);
    return;
  }
  FileStamp came;
  const bool known = StampOfPath(out, &came);
  const bool as_read = known && came == read->stamp;
  const std::uint64_t size = read->stamp.size;
  const bool appended = known && !as_read && came.SameFile(read->stamp) && came.size > size &&
                        read->tail.size() <= size && BytesAre(out, size - read->tail.size(), read->tail);
  if (!as_read && !appended) {
    // Another program put a file in place of the log, or rewrote it: the
    // log goes back as that program left it.
    PutBack(p, out);
    ThrowChangedMeanwhile(p.shown);
  }
  // What was appended to the log before the swap, and what a program that
  // opened it before writes to it after, is carried over to the new log,
  // for as long as such a program keeps it open (kCarryWaitMs at the most).
  std::uint64_t carried = size;
  const Clock::time_point swapped = Clock::now();
  for (;;) {
    CarryOver(out, p.target, &carried);
    if (!HeldOpenForWriting(out)) break;
    if (Past(swapped, kCarryWaitMs)) {
      // It does not let go: the log goes back with all it wrote, as long
      // as the new one is still as this save left it; else the old file
      // stays beside it, under its temporary name.
      FileStamp now;
      if (StampOfPath(p.target, &now) && now.SameFile(p.temp_stamp) && now.size == p.temp_stamp.size + (carried - size) &&
          PutBack(p, out)) {
        ThrowHeldOpen(p.shown);
      }
      return;
    }
    if (p.meter) p.meter->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  CarryOver(out, p.target, &carried);  // what came before the last writer let go
  Dispose(p, out);
}

}  // namespace textlog
