// A file that replaces its target only when it is complete.
#pragma once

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
  void Commit();

  static constexpr std::size_t kBufferSize = 64 << 10;

 private:
  void Flush();
  void WriteAll(const char* data, std::size_t size);
  void Fail();  // drops the temporary file; Commit() will throw

  std::string path_;    // as given, for the message
  std::string target_;  // after following symbolic links
  std::string temp_;    // empty once renamed or removed
  int fd_ = -1;
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace textlog
