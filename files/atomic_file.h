// A file that replaces its target only when it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "files/files.h"
#include "files/in_place_guard.h"
#include "files/text_window.h"

namespace textlog {

// Writes go to a temporary file beside the target (made by the Files in use,
// files.h); Commit() flushes it to disk and swaps it in for the target
// (PutInPlace; a symbolic link is followed; an existing target keeps its
// permission bits). Until then, and whenever anything fails, the target
// stays exactly as it was, and the temporary file is gone at the latest when
// the object goes, or, where the system allows, when the process ends
// however it ends.
//
// A target that exists and is not a regular file (a folder, a device, a
// FIFO, a socket, a symbolic link loop) is refused at once: the constructor
// throws "ファイル %s を作成できません" with the target path as given. A later
// failure to create or write the temporary file is not thrown at once:
// writes after it are dropped and Commit() throws the same. An operation
// that writes while it reads thus reports its input's failures first, as
// one that saved at the end would.
//
// Bytes are gathered in a buffer; once a file outgrows kWrittenHere, a
// writer thread writes each full buffer while the caller fills the next one,
// so that reading the input and writing the output overlap, where that pays
// (WriterThreadPays; else, and before, each full buffer is written as it
// fills: a file that ends within a few buffers, as the many pieces of a
// split by count do, does not pay for a thread of its own).
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& path);
  ~AtomicFile();
  const std::string& path() const { return path_; }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(std::string_view bytes);
  // Room for the next bytes (at least one), for a caller that reads them
  // straight into the buffer; Filled(n) then takes the first n of it.
  std::span<char> Room() {
    if (used_ == kBufferSize) HandOver();
    return {buffer_.get() + used_, kBufferSize - used_};
  }
  void Filled(std::size_t n) {
    used_ += n;
    if (used_ == kBufferSize) HandOver();
  }
  // Bytes [begin, end) of the file `log` is reading, which the caller has
  // read and takes unchanged: copied from the file by the system, by their
  // place in it, while the caller reads on (the log's file stays open until
  // they are). False, with nothing done, where a copy does not pay (a short
  // run, a text in memory, a system without such copies): the caller then
  // writes the bytes itself. A log that has lost those bytes by the time
  // they are copied makes Commit() throw "ファイル %s が処理中に書き換えられました…"
  // with the log's path.
  bool Copy(const TextWindow& log, std::uint64_t begin, std::uint64_t end);
  // Runs shorter than this are written from memory (normally 16 KiB); any
  // other size also copies where the system's copy does not pay (0: as
  // normally).
  static void SetCopyAtLeastForTesting(std::size_t bytes);

  // The line followed by CR LF.
  void WriteLine(std::string_view line) {
    if (line.size() + 2 <= kBufferSize - used_) {
      char* at = buffer_.get() + used_;
      if (!line.empty()) std::memcpy(at, line.data(), line.size());
      at[line.size()] = '\r';
      at[line.size() + 1] = '\n';
      used_ += line.size() + 2;
      return;
    }
    Write(line);
    Write("\r\n");
  }
  void Commit() {
    StartCommit();
    FinishCommit();
  }
  // When the file is flushed to disk: in FinishCommit, or after its
  // write-back was started at once, so that a batch of files starts their
  // write-back one after the other and waits for them together (SaveBatch).
  enum class Flush { kAtOnce, kLater };
  // Commit() in two halves, so that the caller can go on while the last
  // bytes are written: after StartCommit() nothing more may be written;
  // FinishCommit() waits until the file is in place, or throws. With
  // `sync_folder` false the caller makes the rename durable.
  void StartCommit(Flush flush = Flush::kAtOnce);
  void FinishCommit(bool sync_folder = true);
  // After StartCommit(Flush::kLater): waits until every byte is with the
  // system and gives the buffers back, so that a file waiting for its
  // FinishCommit holds no memory. Failures still wait for FinishCommit.
  void Settle();
  // The folder the file will be renamed into (empty: the current folder).
  std::string Folder() const;
  // After Settle(): flushes the whole file system the file is on to disk,
  // which makes every file of a batch on it durable in one go; false when
  // the system refuses or reports a failure (each file then flushes itself,
  // which tells which one failed).
  bool FlushFileSystem();
  // The file's bytes are on disk already: FinishCommit need not flush it.
  void MarkFlushed() { flushed_ = true; }

  // The commit asks `meter` while it flushes and waits: a stop is honoured
  // until the swap (Stopped, the target untouched), and a window stays live.
  void ReportTo(ProgressMeter* meter) { meter_ = meter; }

  // `read` is a log the output was made from, after it was read to its end
  // or closed. When that file is the target (or was when this object was
  // made), the commit replaces it as PutInPlace does with a file read: only
  // if it is still exactly as read, checked again after the swap, with
  // "ファイル %s が処理中に書き換えられました…" (or the NUL or held-open
  // refusals) thrown otherwise and the log keeping every byte.
  void ReplaceOnlyIfUnchanged(const TextWindow& read);

  // `input`, just opened, may be the file this one replaces (the output
  // named as one of the inputs): its reading keeps a hash of every byte,
  // by which the commit checks that the file that comes out holds each of
  // them as read. Without it only a file whose stamp is unchanged counts as
  // still as read. And when the log's last line has no line break yet (a
  // client closed it in the middle of a line, to write the rest later),
  // that line ends the output without one too, so that the rest completes
  // it (ReplaceOnlyIfUnchanged, right after the last write).
  void MayReplace(TextWindow& input);

  // The file this one replaces is removed, never put in the trash: only
  // for a file that is the program's own alone (its settings file).
  void ReplaceWithoutTrash() { trash_ = false; }

  // `file` stood at the target when this was made: known from the target's
  // one look-up, so a caller that must never replace some file asks here.
  bool Replaces(const FileStamp& file) const { return save_ && save_->Replaces(file); }

  // Tests: see SetPlacementHookForTesting.
  using ReplaceStep = textlog::ReplaceStep;
  static void SetReplaceHookForTesting(std::function<void(ReplaceStep)> hook) {
    SetPlacementHookForTesting(std::move(hook));
  }

  static constexpr std::size_t kBufferSize = 256 << 10;
  // The first bytes of a file, up to this many, are written (or copied) by
  // the caller (more would keep a large file's first bytes from overlapping
  // the reading: a split by count into pieces of 5 MB ran 8 % slower with
  // four buffers).
  static constexpr std::uint64_t kWrittenHere = 2 * kBufferSize;
  static constexpr int kBuffers = 4;  // at most, per file
  // Copies queued to the writer thread and not yet made, at most, in bytes:
  // the caller's reading stays this close to the copies.
  static constexpr std::uint64_t kCopyAhead = 8 << 20;

 private:
  struct Writer;
  // Queues the buffer for the writer and, with `more`, takes a free one.
  void HandOver(bool more = true);
  // Starts the writer thread; false when no thread is to be had.
  bool StartWriter();
  // Copies at once, here; false after a failure.
  bool CopyHere(FileReader& source, const std::string& path, std::uint64_t begin, std::uint64_t size);
  // Asks the writer thread to end once its queue is empty, first starting
  // the file's write-back (`write_back`); a file that is dropped gets none.
  void StopWriter(bool write_back);
  void JoinWriter();           // waits for the writer thread to end
  // Drops the temporary file; Commit() will throw, with the first failure's
  // reason.
  void Fail(std::error_code reason = {});

  std::string path_;    // as given, for the message
  std::string target_;  // after following symbolic links
  std::unique_ptr<SaveFile> save_;  // null once dropped
  bool failed_ = false;
  std::error_code reason_;
  std::string changed_;  // a log that lost bytes before they were copied (Copy)
  std::uint64_t written_here_ = 0;  // bytes written or copied without the writer thread
  std::unique_ptr<char[]> buffer_;  // being filled
  std::size_t used_ = 0;
  int buffers_ = 1;                 // this one and those with the writer
  std::unique_ptr<Writer> writer_;
  bool flushed_ = false;       // on disk already
  // The output ends with the unfinished last line `tail` ends with, as
  // read, followed by the CR LF the writers gave it: that break goes.
  void KeepUnfinishedLine(const std::string& tail);

  std::vector<ReadLog> read_;  // the logs the output was made from
  std::vector<const TextWindow*> in_place_;  // inputs that may be the file replaced (MayReplace)
  ProgressMeter* meter_ = nullptr;
  bool trash_ = true;
};

}  // namespace textlog
