// Every system call a save makes, behind one seam: reading the log, making,
// writing, flushing, naming and closing the temporary file, the lock, the
// writer test, the swap or the plain replace, the stamps, the carry-over's
// opens, reads and appends, the trash and the removals. Each call returns
// the reason the system gave, taken at the call that failed (empty: done),
// so that no failure is lost on its way up and a test can make any one of
// them fail (tests/save_calls_test.cpp).
//
// SystemSaveCalls makes them on the file system (file_system_posix.cpp,
// file_system_windows.cpp, trash_*.cpp), MemoryFiles on files it keeps in
// memory (memory_files.h); the Files in use hands out the calls its files
// take (Files::Calls), and reads and saves go through them alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

#include "files/file_system.h"
#include "files/trash.h"

namespace textlog {

class SaveCalls {
 public:
  virtual ~SaveCalls() = default;

  // Reading a log (TextWindow): opens a regular file to be read from start
  // to end (`size` its size); reads up to `size` bytes into `*n` (0 at the
  // end; -2 when a signal interrupted the wait: read again).
  virtual std::error_code OpenToRead(const std::string& path, int* fd, std::uint64_t* size) = 0;
  virtual std::error_code Read(int fd, char* data, std::size_t size, long long* n) = 0;

  // The temporary file beside `target` (CreateTempBeside): `temp` gets its
  // name where it has one at once.
  virtual std::error_code CreateTemp(const std::string& target, int* fd, std::string* temp) = 0;
  // Writes all of `data` (from one thread at a time, not always the same).
  virtual std::error_code Write(int fd, const char* data, std::size_t size) = 0;
  // Flushes the file to disk, asking `go_on` (FlushFileWatched): `stopped`
  // when it said no.
  virtual std::error_code Flush(int fd, const std::function<bool()>& go_on, bool* stopped) = 0;
  virtual std::error_code Stamp(int fd, FileStamp* stamp) = 0;
  // The temporary file without a name, named `target` in one step where
  // nothing stands there (LinkAsNew); an error: nothing done.
  virtual std::error_code LinkAsNew(int fd, const std::string& temp, const std::string& target) = 0;
  // A lasting name beside `target` (NameTemp).
  virtual std::error_code NameTemp(int fd, const std::string& target, std::string* temp) = 0;
  // Closes a descriptor; a write the system had put off may fail here.
  virtual std::error_code Close(int fd) = 0;

  // The lock of this program's saves over `target` (TryLockSaves): `taken`
  // false while another process holds it. An error: no lock to be had.
  virtual std::error_code Lock(const std::string& target, std::intptr_t* lock, bool* taken) = 0;
  virtual void Unlock(std::intptr_t lock) = 0;
  // The writer test (HeldOpenForWriting).
  virtual std::error_code HeldOpenForWriting(const std::string& path, bool* held) = 0;
  // The lock that marks a save's file as in use (HoldFile): `hold` is a
  // descriptor to Close, -1 when there is nothing to let go; `taken` false
  // while another process holds it.
  virtual std::error_code Hold(const std::string& path, int fd, bool swapping, int* hold, bool* taken) = 0;
  virtual std::error_code StampOfPath(const std::string& path, FileStamp* stamp) = 0;

  // The swap (SwapInto) and the plain replace (ReplaceWith); the error is
  // the reason of kFailed and kBusy.
  virtual std::error_code Swap(const std::string& temp, const std::string& target, bool may_create, std::string* out,
                               SwapResult* result) = 0;
  virtual std::error_code Replace(const std::string& temp, const std::string& target, ReplaceResult* result) = 0;
  // A second name for the target beside it (LinkAside), where it cannot be
  // swapped.
  virtual std::error_code LinkAside(const std::string& target, std::uint64_t identity, std::string* out) = 0;

  // The carry-over: opens an existing file to read it or append to it;
  // reads from `offset` on into `*n` (0 at the end).
  virtual std::error_code OpenExisting(const std::string& path, bool append, int* fd) = 0;
  virtual std::error_code ReadAt(int fd, std::uint64_t offset, char* data, std::size_t size, std::size_t* n) = 0;

  // Copies up to `size` bytes of the log `from` (OpenToRead's), from
  // `offset` on, to the temporary file `to` after what it holds, inside the
  // system (CopyRange): `*n` of them, 0 when the log ends before `offset`.
  // A reason that CopyRefused accepts: the system copies nothing between
  // these files (the save reads and writes the bytes instead).
  virtual std::error_code CopyRange(int from, std::uint64_t offset, int to, std::size_t size, std::size_t* n) = 0;

  // The file replaced goes (MoveToTrash: `result`), or is removed.
  virtual std::error_code Trash(const std::string& file, const std::string& original, TrashResult* result) = 0;
  // The file replaced goes to the trash, else is kept beside `original`
  // (PutAside: `result`, `kept`); the error is the trash's reason.
  virtual std::error_code PutAside(const std::string& file, const std::string& original, std::string* kept,
                                   AsideResult* result) = 0;
  virtual std::error_code Remove(const std::string& path) = 0;

  // What a save to `path` replaces (LookUpSaveTarget).
  virtual FileKind LookUpSaveTarget(const std::string& path, std::string* target, FileStamp* stamp) = 0;
  // The names a save compares and records: the file a save to `path`
  // replaces (SaveTarget), whether two paths name one place (SamePlace), a
  // path in full for the trash (FullPathOf).
  virtual std::string SaveTarget(const std::string& path) = 0;
  virtual bool SamePlace(const std::string& a, const std::string& b) = 0;
  virtual std::string FullPathOf(const std::string& path) = 0;
  // A swap cut short left a log under its aside name (RestoreCutShortSwaps).
  virtual bool RestoreCutShortSwaps(const std::string& path, bool only_that) = 0;
  // Starts the file's write-back (StartWriteBack); flushes the whole file
  // system it is on (SyncFileSystem: false when it cannot); makes a
  // folder's renames durable (SyncFolder). None fails a save.
  virtual void StartWriteBack(int fd) = 0;
  virtual bool SyncFileSystem(int fd) = 0;
  virtual void SyncFolder(const std::string& folder) = 0;
  // Whether a save copies the runs it takes unchanged with CopyRange while
  // the log is still read (CopyRangePays).
  virtual bool CopyRangePays() = 0;
  // How long a read that ends inside a line waits for the rest of it, in
  // milliseconds (TextWindow): a client may be writing a game in two opens.
  // Files no other program writes (in memory) wait none.
  virtual int UnfinishedLineWaitMs() { return 1000; }
};

// The file system's calls.
class SystemSaveCalls final : public SaveCalls {
 public:
  std::error_code OpenToRead(const std::string& path, int* fd, std::uint64_t* size) override;
  std::error_code Read(int fd, char* data, std::size_t size, long long* n) override;
  std::error_code CreateTemp(const std::string& target, int* fd, std::string* temp) override;
  std::error_code Write(int fd, const char* data, std::size_t size) override;
  std::error_code Flush(int fd, const std::function<bool()>& go_on, bool* stopped) override;
  std::error_code Stamp(int fd, FileStamp* stamp) override;
  std::error_code LinkAsNew(int fd, const std::string& temp, const std::string& target) override;
  std::error_code NameTemp(int fd, const std::string& target, std::string* temp) override;
  std::error_code Close(int fd) override;
  std::error_code Lock(const std::string& target, std::intptr_t* lock, bool* taken) override;
  void Unlock(std::intptr_t lock) override;
  std::error_code HeldOpenForWriting(const std::string& path, bool* held) override;
  std::error_code Hold(const std::string& path, int fd, bool swapping, int* hold, bool* taken) override;
  std::error_code StampOfPath(const std::string& path, FileStamp* stamp) override;
  std::error_code Swap(const std::string& temp, const std::string& target, bool may_create, std::string* out,
                       SwapResult* result) override;
  std::error_code Replace(const std::string& temp, const std::string& target, ReplaceResult* result) override;
  std::error_code LinkAside(const std::string& target, std::uint64_t identity, std::string* out) override;
  std::error_code OpenExisting(const std::string& path, bool append, int* fd) override;
  std::error_code ReadAt(int fd, std::uint64_t offset, char* data, std::size_t size, std::size_t* n) override;
  std::error_code CopyRange(int from, std::uint64_t offset, int to, std::size_t size, std::size_t* n) override;
  std::error_code Trash(const std::string& file, const std::string& original, TrashResult* result) override;
  std::error_code PutAside(const std::string& file, const std::string& original, std::string* kept,
                           AsideResult* result) override;
  std::error_code Remove(const std::string& path) override;
  FileKind LookUpSaveTarget(const std::string& path, std::string* target, FileStamp* stamp) override;
  std::string SaveTarget(const std::string& path) override;
  bool SamePlace(const std::string& a, const std::string& b) override;
  std::string FullPathOf(const std::string& path) override;
  bool RestoreCutShortSwaps(const std::string& path, bool only_that) override;
  void StartWriteBack(int fd) override;
  bool SyncFileSystem(int fd) override;
  void SyncFolder(const std::string& folder) override;
  bool CopyRangePays() override;
};

// The reason CopyRange gives where the system cannot copy between two
// files (across file systems on older kernels, a file system without the
// call, a system without it), not a failure of the files.
bool CopyRefused(std::error_code why);

// A descriptor of the calls, closed through them when it goes.
class CallsFd {
 public:
  CallsFd() = default;
  CallsFd(SaveCalls& calls, int fd) : calls_(&calls), fd_(fd) {}
  ~CallsFd() { Close(); }
  CallsFd(CallsFd&& o) noexcept : calls_(o.calls_), fd_(std::exchange(o.fd_, -1)) {}
  CallsFd& operator=(CallsFd&& o) noexcept {
    if (this != &o) {
      Close();
      calls_ = o.calls_;
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  CallsFd(const CallsFd&) = delete;
  CallsFd& operator=(const CallsFd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  // Closes it now: the reason when the close fails.
  std::error_code Close() {
    if (fd_ < 0) return {};
    return calls_->Close(std::exchange(fd_, -1));
  }

 private:
  SaveCalls* calls_ = nullptr;
  int fd_ = -1;
};

}  // namespace textlog
