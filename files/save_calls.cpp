// The file system's calls of a save: each one the platform's function
// (file_system_posix.cpp, file_system_windows.cpp, trash_*.cpp), with the
// reason taken right after it fails.
#include "files/save_calls.h"

#include "files/failure.h"
#include "files/files.h"

namespace textlog {
namespace {

// The reason of the call that just failed; a failure without one still
// fails.
std::error_code Why() {
  // LastError has to be read before another system call can overwrite it, which is why the methods
  // below call Why() in the same expression that tests the result, or right after it. An empty
  // code means success to the callers, so a failure for which the system left no reason becomes
  // io_error.
  const std::error_code why = LastError();
  return why ? why : std::make_error_code(std::errc::io_error);
}

}  // namespace

std::error_code SystemSaveCalls::OpenToRead(const std::string& path, int* fd, std::uint64_t* size) {
  // OpenForReading reports failure by throwing, while callers of this interface expect a code, so
  // a Failure is turned into its reason here. Other exceptions pass through. After a failure
  // neither fd nor size has been assigned.
  try {
    std::size_t bytes = 0;
    *fd = textlog::OpenForReading(path, &bytes);
    *size = bytes;
    return {};
  } catch (const Failure& failure) {
    return failure.reason() ? failure.reason() : std::make_error_code(std::errc::io_error);
  }
}

std::error_code SystemSaveCalls::Read(int fd, char* data, std::size_t size, long long* n) {
  *n = ReadSome(fd, data, size);
  // Just -1 is an error. An interrupted wait comes back as -2 in n with an empty code, so the
  // caller must look at n before it uses it as a length.
  return *n == -1 ? Why() : std::error_code();
}

std::error_code SystemSaveCalls::CreateTemp(const std::string& target, int* fd, std::string* temp) {
  *fd = CreateTempBeside(target, temp);
  // On failure fd keeps its negative value, which a CallsFd takes as holding nothing to close.
  return *fd < 0 ? Why() : std::error_code();
}

std::error_code SystemSaveCalls::Write(int fd, const char* data, std::size_t size) {
  return WriteAll(fd, data, size) ? std::error_code() : Why();
}

std::error_code SystemSaveCalls::Flush(int fd, const std::function<bool()>& go_on, bool* stopped) {
  // Three outcomes go into two channels: a stop asked for by go_on returns an empty code with
  // stopped set, so an empty code alone does not prove that the flush was completed.
  const FlushResult result = FlushFileWatched(fd, go_on);
  *stopped = result == FlushResult::kStopped;
  return result == FlushResult::kFailed ? Why() : std::error_code();
}

std::error_code SystemSaveCalls::Stamp(int fd, FileStamp* stamp) {
  return StampOf(fd, stamp) ? std::error_code() : Why();
}

std::error_code SystemSaveCalls::LinkAsNew(int fd, const std::string& temp, const std::string& target) {
  // The qualifier is needed here and in the methods below that share a name with a platform
  // function: inside the class the bare name would find the member itself.
  return textlog::LinkAsNew(fd, temp, target) ? std::error_code() : Why();
}

std::error_code SystemSaveCalls::NameTemp(int fd, const std::string& target, std::string* temp) {
  return textlog::NameTemp(fd, target, temp) ? std::error_code() : Why();
}

std::error_code SystemSaveCalls::Close(int fd) { return CloseFile(fd) ? std::error_code() : Why(); }

// The code returned is always empty; whether the lock was obtained is told by taken alone.
std::error_code SystemSaveCalls::Lock(const std::string& target, std::intptr_t* lock, bool* taken) {
  *taken = TryLockSaves(target, lock);
  return {};
}

void SystemSaveCalls::Unlock(std::intptr_t lock) { UnlockSaves(lock); }

std::error_code SystemSaveCalls::HeldOpenForWriting(const std::string& path, bool* held) {
  *held = textlog::HeldOpenForWriting(path);
  return {};
}

std::error_code SystemSaveCalls::Hold(const std::string& path, int fd, bool swapping, int* hold, bool* taken) {
  return HoldFile(path, fd, swapping, hold, taken) ? std::error_code() : Why();
}

std::error_code SystemSaveCalls::StampOfPath(const std::string& path, FileStamp* stamp) {
  return CurrentFiles().StampOfPath(path, stamp) ? std::error_code() : Why();
}

std::error_code SystemSaveCalls::Swap(const std::string& temp, const std::string& target, bool may_create,
                                      std::string* out, SwapResult* result) {
  *result = SwapInto(temp, target, may_create, out);
  // Results other than kFailed and kBusy return an empty code, so the caller has to read result to
  // learn what was done.
  return *result == SwapResult::kFailed || *result == SwapResult::kBusy ? Why() : std::error_code();
}

std::error_code SystemSaveCalls::Replace(const std::string& temp, const std::string& target, ReplaceResult* result) {
  *result = ReplaceWith(temp, target);
  // Unlike Swap, anything but kDone carries a reason here.
  return *result == ReplaceResult::kDone ? std::error_code() : Why();
}

std::error_code SystemSaveCalls::LinkAside(const std::string& target, std::uint64_t identity, std::string* out) {
  return textlog::LinkAside(target, identity, out) ? std::error_code() : Why();
}

std::error_code SystemSaveCalls::OpenExisting(const std::string& path, bool append, int* fd) {
  *fd = textlog::OpenExisting(path, append);
  return *fd < 0 ? Why() : std::error_code();
}

std::error_code SystemSaveCalls::ReadAt(int fd, std::uint64_t offset, char* data, std::size_t size, std::size_t* n) {
  // A negative count becomes n = 0 with a reason, and a count of 0 becomes n = 0 without one. With
  // 100 bytes left and a size of 4096, a read that returns 100 gives n = 100 and no error, so
  // callers go by n and not by the size they asked for.
  const long long got = textlog::ReadAt(fd, offset, data, size);
  *n = got > 0 ? static_cast<std::size_t>(got) : 0;
  return got < 0 ? Why() : std::error_code();
}

std::error_code SystemSaveCalls::CopyRange(int from, std::uint64_t offset, int to, std::size_t size, std::size_t* n) {
  // Counts are split as in ReadAt. The reason may be one that CopyRefused accepts, so it is to be
  // tested with that before it is treated as a failure.
  const long long got = textlog::CopyRange(from, offset, to, size);
  *n = got > 0 ? static_cast<std::size_t>(got) : 0;
  return got < 0 ? Why() : std::error_code();
}

bool CopyRefused(std::error_code why) {
  // Comparing with std::errc goes through the category's mapping to portable conditions, so a
  // system code matches without its raw number being known here.
  return why == std::errc::cross_device_link || why == std::errc::invalid_argument ||
         why == std::errc::function_not_supported || why == std::errc::operation_not_supported;
}

std::error_code SystemSaveCalls::Trash(const std::string& file, const std::string& original, TrashResult* result) {
  *result = MoveToTrash(file, original);
  return *result == TrashResult::kFailed ? Why() : std::error_code();
}

std::error_code SystemSaveCalls::PutAside(const std::string& file, const std::string& original, std::string* kept,
                                          AsideResult* result) {
  // The reason comes from PutAside itself instead of Why(), and is returned whatever the result
  // is: a code that is set can go with a file that was kept, so result decides what became of it.
  std::error_code why;
  *result = textlog::PutAside(file, original, kept, &why);
  return why;
}

std::error_code SystemSaveCalls::Remove(const std::string& path) {
  // Success is judged by what is left at the path: if it can still be stamped, the removal failed
  // and io_error is returned. A path where nothing stood to begin with therefore counts as
  // removed.
  RemoveFile(path);
  FileStamp left;
  return CurrentFiles().StampOfPath(path, &left) ? std::make_error_code(std::errc::io_error) : std::error_code();
}

FileKind SystemSaveCalls::LookUpSaveTarget(const std::string& path, std::string* target, FileStamp* stamp) {
  return textlog::LookUpSaveTarget(path, target, stamp);
}

std::string SystemSaveCalls::SaveTarget(const std::string& path) { return textlog::SaveTarget(path); }

bool SystemSaveCalls::SamePlace(const std::string& a, const std::string& b) { return textlog::SamePlace(a, b); }

std::string SystemSaveCalls::FullPathOf(const std::string& path) { return textlog::FullPathOf(path); }

bool SystemSaveCalls::RestoreCutShortSwaps(const std::string& path, bool only_that) {
  return textlog::RestoreCutShortSwaps(path, only_that);
}

void SystemSaveCalls::StartWriteBack(int fd) { textlog::StartWriteBack(fd); }

bool SystemSaveCalls::SyncFileSystem(int fd) { return textlog::SyncFileSystem(fd); }

void SystemSaveCalls::SyncFolder(const std::string& folder) { textlog::SyncFolder(folder); }

bool SystemSaveCalls::CopyRangePays() { return textlog::CopyRangePays(); }

}  // namespace textlog
