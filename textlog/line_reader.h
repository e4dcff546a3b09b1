// Reading a file as lines, a chunk at a time, in constant memory.
//
// A line runs up to the first CR, LF or NUL byte; CR LF is one line break,
// a lone CR or LF is one too. A NUL byte ends the text: it and everything
// after it are ignored. A last line without a line break is still a line; a
// line break at the very end adds no empty line.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace textlog {

class LineReader {
 public:
  // Opens the file; a file that cannot be opened, or a folder, throws
  // "ファイル %s は開けません" with `path`, as does a read error later.
  explicit LineReader(const std::string& path);
  // Lines of bytes already in memory.
  static LineReader FromBytes(std::string_view bytes);
  ~LineReader();
  LineReader(LineReader&& other) noexcept;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  LineReader& operator=(LineReader&&) = delete;

  // The next line, without its line break; false at the end of the text.
  // The view stays valid until the next call.
  bool Next(std::string_view& line);

  // How many lines Next has returned.
  long long Count() const { return count_; }

 private:
  LineReader() = default;
  void Fill();  // moves the unread bytes to the front and reads more

  int fd_ = -1;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;    // no more bytes to read
  bool ended_ = false;  // the text has ended (the end, or a NUL byte)
  std::size_t scanned_ = 0;  // bytes after pos_ known to hold no break
  long long count_ = 0;
};

}  // namespace textlog
