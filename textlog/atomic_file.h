// A file that replaces its target only when it is complete.
#pragma once

#include <string>
#include <string_view>

namespace textlog {

// Writes go to a temporary file beside the target; Commit() flushes it to
// disk and renames it over the target. Until then, and whenever anything
// fails, the target stays exactly as it was and the temporary file is
// removed. Every failure throws "ファイル %s を作成できません" with the
// target path as given.
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Buffered; large pieces go straight through.
  void Write(std::string_view bytes);
  void Commit();

 private:
  void Flush();
  void WriteAll(const char* data, std::size_t size);
  [[noreturn]] void Fail();

  std::string path_;         // as given, for the message
  std::string target_;       // after following symbolic links
  std::string temp_;         // empty once renamed or removed
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace textlog
