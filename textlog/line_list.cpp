#include "textlog/line_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "textlog/atomic_file.h"
#include "textlog/failure.h"

namespace textlog {

// Blocks of bytes that views point into. A block never moves once made, so
// views stay valid while more bytes are added.
class LineList::Storage {
 public:
  explicit Storage(std::string bytes) : whole_(std::move(bytes)) {}
  Storage() = default;

  std::string_view whole() const { return whole_; }

  std::string_view Copy(std::string_view line) {
    if (line.empty()) return {};
    if (line.size() > left_) {
      std::size_t size = std::max<std::size_t>(line.size(), 64 * 1024);
      blocks_.push_back(std::make_unique<char[]>(size));
      cursor_ = blocks_.back().get();
      left_ = size;
    }
    std::memcpy(cursor_, line.data(), line.size());
    std::string_view copy(cursor_, line.size());
    cursor_ += line.size();
    left_ -= line.size();
    return copy;
  }

 private:
  std::string whole_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* cursor_ = nullptr;
  std::size_t left_ = 0;
};

std::string_view LineList::At(long long i) const {
  if (i < 0 || static_cast<unsigned long long>(i) >= lines_.size()) ThrowIndexOutOfRange(i);
  return lines_[static_cast<std::size_t>(i)];
}

void LineList::Keep(const std::shared_ptr<Storage>& storage) {
  if (std::find(kept_.begin(), kept_.end(), storage) == kept_.end()) kept_.push_back(storage);
}

void LineList::Append(std::string_view line) {
  if (!own_) {
    own_ = std::make_shared<Storage>();
    Keep(own_);
  }
  lines_.push_back(own_->Copy(line));
}

void LineList::AppendFrom(const LineList& from, std::size_t first, std::size_t last) {
  if (first >= last) return;
  for (const auto& storage : from.kept_) Keep(storage);
  lines_.insert(lines_.end(), from.lines_.begin() + static_cast<std::ptrdiff_t>(first),
                from.lines_.begin() + static_cast<std::ptrdiff_t>(last));
}

void LineList::Clear() {
  lines_.clear();
  kept_.clear();
  own_.reset();
}

namespace {

const char* FindOrEnd(const char* from, const char* end, char c) {
  const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
  return hit ? static_cast<const char*>(hit) : end;
}

// Reads the whole file; empty optional-like result signalled by throwing.
std::string ReadWhole(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowCannotOpen(path);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    ThrowCannotOpen(path);
  }
  std::string bytes;
  std::size_t expected = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  bytes.resize(std::max<std::size_t>(expected + 1, 64 * 1024));
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      ThrowCannotOpen(path);
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(have);
  return bytes;
}

}  // namespace

LineList SplitLines(std::string bytes) {
  LineList list;
  auto storage = std::make_shared<LineList::Storage>(std::move(bytes));
  list.Keep(storage);
  std::string_view whole = storage->whole();
  const char* p = whole.data();
  const char* end = FindOrEnd(p, p + whole.size(), '\0');  // a NUL ends the text
  list.lines_.reserve(static_cast<std::size_t>(end - p) / 48);

  // The next CR and the next LF are each searched for once and kept until
  // passed, so CR-only and LF-only files split in one pass too.
  const char* next_lf = FindOrEnd(p, end, '\n');
  const char* next_cr = FindOrEnd(p, end, '\r');
  while (p < end) {
    if (next_lf < p) next_lf = FindOrEnd(p, end, '\n');
    if (next_cr < p) next_cr = FindOrEnd(p, end, '\r');
    const char* brk = std::min(next_lf, next_cr);
    list.lines_.emplace_back(p, static_cast<std::size_t>(brk - p));
    if (brk == end) break;
    p = (*brk == '\r' && brk + 1 < end && brk[1] == '\n') ? brk + 2 : brk + 1;
  }
  return list;
}

LineList LoadLines(const std::string& path) { return SplitLines(ReadWhole(path)); }

void SaveLines(const LineList& list, const std::string& path) { SaveLineRange(list, 0, list.Count(), path); }

void SaveLineRange(const LineList& list, std::size_t first, std::size_t last, const std::string& path) {
  AtomicFile file(path);
  for (std::size_t i = first; i < last; ++i) {
    file.Write(list[i]);
    file.Write("\r\n");
  }
  file.Commit();
}

}  // namespace textlog
