// A file that replaces its target only when it is complete.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textlog/file_system.h"

namespace textlog {

// Writes go to a temporary file beside the target; Commit() flushes it to
// disk and renames it over the target (a symbolic link is followed; an
// existing target keeps its permission bits). Until then, and whenever
// anything fails, the target stays exactly as it was, and the temporary file
// is removed at the latest when the object goes.
//
// A failure to create or write the temporary file is not thrown at once:
// writes after it are dropped and Commit() throws "ファイル %s を作成できません"
// with the target path as given. An operation that writes while it reads
// thus reports its input's failures first, as one that saved at the end
// would.
//
// Bytes are gathered in a buffer; once a file outgrows it, a writer thread
// writes each full buffer while the caller fills the next one, so that
// reading the input and writing the output overlap, where that pays
// (WriterThreadPays; else each full buffer is written as it fills).
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(std::string_view bytes);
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
  // When the file is flushed to disk: by StartCommit's writer thread, or
  // only in FinishCommit, so that a batch of files starts their write-back
  // one after the other and waits for them together (SaveBatch).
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

  // `read` is the stamp of a file the output was made from, taken when it
  // had been read (TextWindow::Stamp). When that file is the target (or was
  // when this object was made), it is replaced only if it is still exactly
  // as read: a mahjong client may have appended a game meanwhile. Otherwise
  // Commit() throws "ファイル %s が処理中に書き換えられました…" and the
  // target keeps every byte. The test comes right before each attempt to
  // rename; what a program that had the file open appends during the
  // rename itself is carried over to the end of the new file where the
  // system allows (HoldForReplace).
  void ReplaceOnlyIfUnchanged(const FileStamp& read);

  // Tests: runs just before the tests above (kBeforeCheck), as if another
  // program acted between the read and the rename, after them
  // (kBeforeRename) and right after a successful rename (kAfterRename).
  // Empty: nothing.
  enum class ReplaceStep { kBeforeCheck, kBeforeRename, kAfterRename };
  static void SetReplaceHookForTesting(std::function<void(ReplaceStep)> hook);

  static constexpr std::size_t kBufferSize = 256 << 10;
  static constexpr int kBuffers = 4;  // at most, per file

 private:
  struct Writer;
  // Queues the buffer for the writer and, with `more`, takes a free one.
  void HandOver(bool more = true);
  // Asks the writer thread to end once its queue is empty, first flushing the
  // file to disk (`sync`) or only starting its write-back (`write_back`); a
  // file that is dropped gets neither.
  void StopWriter(bool sync, bool write_back);
  void JoinWriter();           // waits for the writer thread to end
  // Drops the temporary file; Commit() will throw, with the first failure's
  // reason.
  void Fail(std::error_code reason = {});
  // The stamp of the file the output was made from that is (or was, when
  // this object was made) the target; null when there is none.
  const FileStamp* ReadStampOfTarget() const;
  bool StillAsRead(const FileStamp& read) const;

  std::string path_;    // as given, for the message
  std::string target_;  // after following symbolic links
  std::string temp_;    // empty once renamed or removed
  int fd_ = -1;
  bool failed_ = false;
  std::error_code reason_;
  std::unique_ptr<char[]> buffer_;  // being filled
  std::size_t used_ = 0;
  int buffers_ = 1;                 // this one and those with the writer
  std::unique_ptr<Writer> writer_;
  bool writer_syncs_ = false;  // the writer thread flushes the file to disk
  bool flushed_ = false;       // on disk already
  bool in_memory_ = false;     // a MemoryFiles file: the bytes gather in `memory_bytes_`
  bool had_target_ = false;    // `target_at_start_` holds the target's stamp when this was made
  FileStamp target_at_start_;
  std::vector<FileStamp> read_;  // of the files the output was made from
  std::string memory_bytes_;
};

// Puts finished files in place a batch at a time, for an operation that
// writes many: each file's write-back starts when it is added, and before
// the renames the batch's files are flushed to disk together, which costs a
// disk file system one journal commit instead of one per file. Each rename
// comes after its file is on disk, each folder is synced once after the
// renames. Files are put in place in the order added, exactly as if each
// were committed on its own: on the first failure the files before it are in
// place, it and those after it are dropped (their targets untouched, no
// temporary file left) and the failure is thrown.
class SaveBatch {
 public:
  // Up to this many files (or bytes) wait in a batch.
  static constexpr std::size_t kFiles = 64;
  static constexpr std::size_t kBytes = std::size_t{256} << 20;

  // `file` after its last write; puts the batch in place when it is full.
  void Add(std::unique_ptr<AtomicFile> file, std::size_t bytes);
  // Puts every file added so far in place, or throws as above.
  void Commit();

 private:
  std::vector<std::unique_ptr<AtomicFile>> files_;
  std::size_t bytes_ = 0;
};

}  // namespace textlog
