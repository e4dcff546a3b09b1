// A file that replaces its target only when it is complete.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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
// reading the input and writing the output overlap.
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
  // Commit() in two halves, so that the caller can go on while the last
  // bytes are written: after StartCommit() nothing more may be written;
  // FinishCommit() waits until the file is in place, or throws.
  void StartCommit();
  void FinishCommit();

  static constexpr std::size_t kBufferSize = 256 << 10;
  static constexpr int kBuffers = 4;  // at most, per file

 private:
  struct Writer;
  // Queues the buffer for the writer and, with `more`, takes a free one.
  void HandOver(bool more = true);
  void StopWriter(bool sync);  // asks the writer thread to end once its queue is empty
  void JoinWriter();           // waits for the writer thread to end
  void Fail();                 // drops the temporary file; Commit() will throw

  std::string path_;    // as given, for the message
  std::string target_;  // after following symbolic links
  std::string temp_;    // empty once renamed or removed
  int fd_ = -1;
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;  // being filled
  std::size_t used_ = 0;
  int buffers_ = 1;                 // this one and those with the writer
  std::unique_ptr<Writer> writer_;
  bool writer_syncs_ = false;  // the writer thread flushes the file to disk
};

}  // namespace textlog
