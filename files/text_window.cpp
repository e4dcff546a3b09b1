#include "files/text_window.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "files/byte_find.h"
#include "files/failure.h"
#include "files/file_system.h"
#include "files/files.h"
#include "files/in_place_guard.h"
#include "files/progress.h"

namespace textlog {
namespace {

constexpr std::size_t kDefaultChunk = 128 << 10;
std::size_t chunk = kDefaultChunk;
std::atomic<std::size_t> high_water{0};

void NoteCapacity(std::size_t capacity) {
  std::size_t seen = high_water.load(std::memory_order_relaxed);
  while (capacity > seen && !high_water.compare_exchange_weak(seen, capacity, std::memory_order_relaxed)) {
  }
}

}  // namespace

void TextWindow::SetChunkForTesting(std::size_t bytes) { chunk = bytes > 0 ? bytes : kDefaultChunk; }

std::size_t TextWindow::HighWaterMark() { return high_water.load(std::memory_order_relaxed); }
void TextWindow::ResetHighWaterMark() { high_water.store(0, std::memory_order_relaxed); }
std::size_t TextWindow::UsualCapacity() { return 2 * chunk; }

namespace {

// A file of the Files in use, through its descriptor of their calls.
class CallsReader final : public FileReader {
 public:
  CallsReader(SaveCalls& calls, int fd) : calls_(calls), fd_(calls, fd) {}
  long long Read(char* data, std::size_t size) override {
    long long n = 0;
    reason_ = calls_.Read(fd_.get(), data, size, &n);
    return reason_ ? -1 : n;
  }
  long long ReadAt(std::uint64_t offset, char* data, std::size_t size) override {
    std::size_t n = 0;
    reason_ = calls_.ReadAt(fd_.get(), offset, data, size, &n);
    return reason_ ? -1 : static_cast<long long>(n);
  }
  bool Stamp(FileStamp* stamp) override {
    reason_ = calls_.Stamp(fd_.get(), stamp);
    return !reason_;
  }
  std::error_code Reason() const override { return reason_; }
  bool MayCopy() const override { return calls_.CopyRangePays(); }
  int Descriptor() const override { return fd_.get(); }

 private:
  SaveCalls& calls_;
  CallsFd fd_;
  std::error_code reason_;
};

}  // namespace

std::unique_ptr<FileReader> Files::OpenForReading(const std::string& path, std::uint64_t* size) {
  int fd = -1;
  if (const std::error_code why = Calls().OpenToRead(path, &fd, size)) ThrowCannotOpen(path, why);
  return std::make_unique<CallsReader>(Calls(), fd);
}

TextWindow::TextWindow(const std::string& path, ProgressMeter* meter, OpenEndTest left_open)
    : path_(path), left_open_(left_open) {
  file_ = CurrentFiles().OpenForReading(path, &file_size_);
  from_file_ = true;
  // What a killed save left to carry over reaches the log before it is read.
  if (from_file_) SweepLeftovers(path);
  if (from_file_) WaitForWriters(meter);
  // A file whose stamp cannot be taken could never be told from another.
  if (from_file_ && !file_->Stamp(&opened_)) ThrowCannotOpen(path, file_->Reason());
  if (from_file_) file_size_ = opened_.size;
  capacity_ = UsualCapacity();
  data_.reset(new char[capacity_]);
  NoteCapacity(capacity_);
  ReadMore();
}

TextWindow TextWindow::FromBytes(std::string_view bytes) {
  TextWindow window;
  window.capacity_ = bytes.size() + 1;
  window.data_.reset(new char[window.capacity_]);
  std::memcpy(window.data_.get(), bytes.data(), bytes.size());
  window.size_ = std::min(bytes.find('\0'), bytes.size());
  window.complete_ = true;
  window.file_size_ = bytes.size();
  window.ended_at_nul_ = window.size_ < bytes.size();
  return window;
}

std::uint64_t TextWindow::BytesAfterText() const {
  if (!ended_at_nul_) return 0;
  return std::max(file_size_, read_) - Limit();
}

TextWindow::TextWindow(TextWindow&& o) noexcept
    : file_(std::move(o.file_)),
      file_size_(o.file_size_),
      read_(o.read_),
      meter_(o.meter_),
      path_(std::move(o.path_)),
      data_(std::move(o.data_)),
      capacity_(o.capacity_),
      start_(o.start_),
      size_(o.size_),
      complete_(o.complete_),
      tail_(std::move(o.tail_)),
      ended_at_nul_(o.ended_at_nul_),
      from_file_(o.from_file_),
      stamped_(o.stamped_),
      left_open_(o.left_open_),
      rest_deadline_ms_(o.rest_deadline_ms_),
      opened_(o.opened_),
      stamp_(o.stamp_),
      hashing_(o.hashing_),
      hash_(o.hash_) {}

TextWindow::~TextWindow() = default;

void TextWindow::ReadMore() {
  for (;;) {
    const std::size_t room = std::min(capacity_ - size_, chunk);
    const long long n = file_->Read(data_.get() + size_, room);
    if (n == -2) {
      // A signal (Ctrl+C in a terminal) may have asked to stop.
      if (meter_) meter_->Check();
      continue;
    }
    if (n < 0) ThrowCannotOpen(path_, file_->Reason());
    // The end, before bytes the file had when it was opened: it was
    // emptied or cut short meanwhile (a client writing its whole log
    // again), and what was read is only part of a log.
    if (n == 0 && from_file_ && read_ < opened_.size) ThrowChangedMeanwhile(path_);
    // The end inside a line or inside a game, just written: a client that
    // writes a game in two opens may have closed after its first part, the
    // rest to come. The job waits for it a moment, so as not to keep half a
    // game: in a copy, or in a log it replaces, where a merge, a sort or a
    // split would put the half elsewhere than at the end, and the rest,
    // carried over, would land apart from it.
    if (n == 0 && from_file_ && EndsUnfinished() && RestCame()) continue;
    if (n == 0 && from_file_) StampAtTheEnd(read_);
    if (n == 0) {
      complete_ = true;
      if (meter_) meter_->Check();  // the last word, also on an empty read
      return;
    }
    read_ += static_cast<std::uint64_t>(n);
    const char* const got = data_.get() + size_ + n;
    if (hashing_) hash_.Add(got - n, static_cast<std::size_t>(n));
    // The file's last bytes so far: a chunk's own, or what stays of those
    // before with it.
    if (static_cast<std::size_t>(n) >= kTailSize) {
      tail_.assign(got - kTailSize, kTailSize);
    } else {
      // Short reads gather up to twice the tail before its front goes, so
      // that reading a few bytes does not move the whole tail each time.
      if (tail_.size() + static_cast<std::size_t>(n) > 2 * kTailSize) {
        tail_.erase(0, tail_.size() - (kTailSize - static_cast<std::size_t>(n)));
      }
      tail_.append(got - n, static_cast<std::size_t>(n));
    }
    if (meter_) meter_->Read(static_cast<std::uint64_t>(n));
    // A NUL byte ends the text.
    const char* const nul = FindByte(data_.get() + size_, got, '\0');
    if (nul != got) {
      size_ = static_cast<std::size_t>(nul - data_.get());
      complete_ = true;
      ended_at_nul_ = true;
      if (from_file_) StampAtTheEnd(opened_.size);
      return;
    }
    size_ += static_cast<std::size_t>(n);
    return;
  }
}

bool TextWindow::EndsUnfinished() const {
  if (tail_.empty()) return false;
  if (tail_.back() == '\n' && (!left_open_ || !left_open_(tail_))) return false;
  // A text left so long ago (a game broken off, a damaged last line) is as
  // it stays: only one written in the last seconds may have more to come.
  constexpr std::int64_t kLately = 5;
  FileStamp now;
  if (!file_->Stamp(&now)) return false;
  const std::int64_t age = SecondsSinceWritten(now);
  return age >= -kLately && age <= kLately;
}

bool TextWindow::RestCame() {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  const auto now_ms = [] {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  };
  // Waits, however many parts come, kWriterWaitMs in all at the most.
  const std::int64_t start = now_ms();
  if (rest_deadline_ms_ < 0) rest_deadline_ms_ = start + kWriterWaitMs;
  const std::int64_t until = std::min<std::int64_t>(start + CurrentFiles().Calls().UnfinishedLineWaitMs(), rest_deadline_ms_);
  while (now_ms() < until) {
    std::this_thread::sleep_for(milliseconds(10));
    if (meter_) meter_->Check();
    FileStamp now;
    if (!file_->Stamp(&now)) return false;
    if (now.size > read_) return true;
  }
  return false;
}

void TextWindow::StampAtTheEnd(std::uint64_t size) {
  FileStamp end;
  stamped_ = file_->Stamp(&end);
  if (!stamped_) ThrowCannotOpen(path_, file_->Reason());
  stamp_ = end;
  // A file that changed while it was read (grew, shrank, was written to) is
  // not the file as read: its stamp matches no file, so that nothing
  // replaces it as if it were.
  if (!stamped_ || !(end == opened_) || end.size != size) stamp_.size = ~std::uint64_t{0};
}

void TextWindow::WaitForWriters(ProgressMeter* meter) {
  // Most such holds last as long as one game is written. A test that
  // cannot tell reads at once.
  SaveCalls& calls = CurrentFiles().Calls();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    bool held = false;
    calls.HeldOpenForWriting(path_, &held);
    if (!held) return;
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kWriterWaitMs)) ThrowHeldOpen(path_);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (meter) meter->Check();
  }
}

void TextWindow::HashAsRead() {
  if (hashing_ || !from_file_ || start_ != 0 || size_ != read_) return;  // bytes already gone: no hash
  hash_.Add(data_.get(), size_);
  hashing_ = true;
}

void TextWindow::Close() {
  if (file_ && from_file_ && !stamped_) StampAtTheEnd(opened_.size);
  file_.reset();
  complete_ = true;
}

void TextWindow::ReadAgain(std::uint64_t from, char* data, std::size_t size) {
  assert(from + size <= Limit());
  if (!file_) {
    // A text in memory (FromBytes) holds all its bytes.
    assert(from >= start_);
    std::memcpy(data, At(from), size);
    return;
  }
  while (size > 0) {
    const long long n = file_->ReadAt(from, data, size);
    if (n < 0) ThrowCannotOpen(path_, file_->Reason());
    // The file lost bytes it had when they were first read.
    if (n == 0) ThrowChangedMeanwhile(path_);
    from += static_cast<std::uint64_t>(n);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

bool TextWindow::ChangedSinceOpened() const {
  FileStamp now;
  return from_file_ && (!StampOfPath(path_, &now) || !(now == opened_));
}

void TextWindow::ReportTo(ProgressMeter* meter) {
  meter_ = meter;
  meter->Join(file_size_, read_);
}

bool TextWindow::Extend(std::uint64_t keep) {
  if (complete_) return false;
  keep = std::clamp(keep, start_, start_ + size_);
  const std::size_t drop = static_cast<std::size_t>(keep - start_);
  if (drop > 0) {
    std::memmove(data_.get(), data_.get() + drop, size_ - drop);
    start_ += drop;
    size_ -= drop;
  }
  if (capacity_ - size_ < chunk) {
    // What must be kept fills most of the window: it needs a bigger one.
    const std::size_t bigger_capacity = std::max(capacity_ * 2, size_ + chunk);
    std::unique_ptr<char[]> bigger(new char[bigger_capacity]);
    std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = bigger_capacity;
    NoteCapacity(capacity_);
  }
  ReadMore();
  return true;
}

}  // namespace textlog
