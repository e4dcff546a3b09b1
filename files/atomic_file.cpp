#include "files/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "files/failure.h"
#include "files/file_system.h"
#include "files/files.h"
#include "files/progress.h"

namespace textlog {
namespace {

// Buffers go back to a small store when a file is done and are taken again
// by the next one: memory fresh from the system is slow to touch the first
// time, and an operation that writes many files would pay for it each time.
std::mutex store_mutex;
std::vector<std::unique_ptr<char[]>> store;

std::unique_ptr<char[]> TakeBuffer() {
  {
    std::lock_guard lock(store_mutex);
    if (!store.empty()) {
      std::unique_ptr<char[]> buffer = std::move(store.back());
      store.pop_back();
      return buffer;
    }
  }
  return std::unique_ptr<char[]>(new char[AtomicFile::kBufferSize]);
}

void GiveBack(std::unique_ptr<char[]> buffer) {
  if (!buffer) return;
  std::lock_guard lock(store_mutex);
  if (store.size() < 2 * AtomicFile::kBuffers) store.push_back(std::move(buffer));
}

// A save through the calls of the Files in use (on disk or in memory): a
// temporary file beside the target (CreateTempBeside), flushed, named and
// put in place (PutInPlace).
class CallsSave final : public SaveFile {
 public:
  CallsSave(SaveCalls& calls, const std::string& path) : calls_(calls) {
    // Only a regular file is replaced: a device, a FIFO or a folder named as
    // the output stays as it is, and nothing waits on it.
    const FileKind kind = calls_.LookUpSaveTarget(path, &target_, &target_at_start_);
    if (kind == FileKind::kOther) ThrowCannotCreate(path, NotARegularFile());
    had_target_ = kind == FileKind::kRegular;
  }
  ~CallsSave() override { Drop(); }

  const std::string& Target() const override { return target_; }
  bool Replaces(const FileStamp& file) const override { return had_target_ && target_at_start_.SameFile(file); }

  bool CreateTemp(std::error_code* why) override {
    int fd = -1;
    *why = calls_.CreateTemp(target_, &fd, &temp_);
    if (*why) return false;
    fd_ = CallsFd(calls_, fd);
    // Held while this save lives, so that no other save ever takes the
    // file, once named, for a leftover; none to be had: the save goes on.
    int hold = -1;
    bool taken = false;
    calls_.Hold("", fd, false, &hold, &taken);
    hold_ = CallsFd(calls_, hold);
    return true;
  }

  bool Write(const char* data, std::size_t size, std::error_code* why) override {
    *why = calls_.Write(fd_.get(), data, size);
    return !*why;
  }
  Copied Copy(FileReader& from, std::uint64_t offset, std::uint64_t size, std::error_code* why) override;
  void StartWriteBack() override { calls_.StartWriteBack(fd_.get()); }
  bool SyncFileSystem() override { return fd_ && calls_.SyncFileSystem(fd_.get()); }
  void PutAtTarget(const SaveCommit& commit) override;

 private:
  // Closes the temporary file and removes it.
  void Drop() {
    fd_.Close();
    if (!temp_.empty()) calls_.Remove(temp_);
    temp_.clear();
    hold_.Close();
  }
  // Drops the temporary file and throws "ファイル %s を作成できません".
  [[noreturn]] void Fail(const std::string& shown, std::error_code why) {
    Drop();
    ThrowCannotCreate(shown, why);
  }
  // The log the output was made from that is (or was, when this object was
  // made) the target; null when there is none.
  const ReadLog* ReadLogOfTarget(const std::vector<ReadLog>& read) const;

  SaveCalls& calls_;
  std::string target_;  // after following symbolic links
  std::string temp_;    // its name once it has one; empty once handed on or removed
  CallsFd fd_;
  CallsFd hold_;  // the lock that marks the new file as this save's (HoldFile)
  bool refused_ = false;  // the system copies nothing between the log and this file
  bool had_target_ = false;  // `target_at_start_` holds the target's stamp when this was made
  FileStamp target_at_start_;
};

SaveFile::Copied CallsSave::Copy(FileReader& from, std::uint64_t offset, std::uint64_t size, std::error_code* why) {
  const int in = from.Descriptor();
  if (in < 0) return SaveFile::Copy(from, offset, size, why);
  while (size > 0 && !refused_) {
    std::size_t n = 0;
    *why = calls_.CopyRange(in, offset, fd_.get(), static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 30)), &n);
    if (*why && CopyRefused(*why)) {
      // Across file systems, say: read and written from here on.
      refused_ = true;
      break;
    }
    if (*why) return Copied::kFailed;
    if (n == 0) return Copied::kShort;
    offset += n;
    size -= n;
  }
  if (size == 0) return Copied::kDone;
  // Read at the offset through the calls (not through `from`, which its
  // reader is using meanwhile), then written.
  constexpr std::size_t kPiece = 64 << 10;
  const std::unique_ptr<char[]> piece(new char[kPiece]);
  while (size > 0) {
    std::size_t n = 0;
    *why = calls_.ReadAt(in, offset, piece.get(), static_cast<std::size_t>(std::min<std::uint64_t>(size, kPiece)), &n);
    if (*why) return Copied::kFailed;
    if (n == 0) return Copied::kShort;
    if (!Write(piece.get(), n, why)) return Copied::kFailed;
    offset += n;
    size -= n;
  }
  return Copied::kDone;
}

std::size_t copy_at_least = 16 << 10;
bool copy_forced = false;  // whether the system's copy pays or not

}  // namespace

void AtomicFile::SetCopyAtLeastForTesting(std::size_t bytes) {
  copy_at_least = bytes > 0 ? bytes : 16 << 10;
  copy_forced = bytes > 0;
}

std::unique_ptr<SaveFile> Files::StartSave(const std::string& path) { return std::make_unique<CallsSave>(Calls(), path); }

AtomicFile::AtomicFile(const std::string& path) : path_(path), buffer_(TakeBuffer()) {
  if (path.empty()) {
    Fail(std::make_error_code(std::errc::no_such_file_or_directory));
    return;
  }
  save_ = CurrentFiles().StartSave(path);
  target_ = save_->Target();
  std::error_code why;
  if (!save_->CreateTemp(&why)) Fail(why);
}

// The writer thread writes the buffers queued to it in turn and puts each
// one, written or not, among the `done` ones for the owner to take back; a
// copy (a piece without a buffer) it makes a slice at a time, so that an
// owner waiting for the queue to shrink hears of each.
// Asked to stop, it ends once the queue is empty, starting the file's
// write-back first when asked to. Flushing, closing, renaming, removing and
// reporting stay with the owner.
struct AtomicFile::Writer {
  struct Piece {
    std::unique_ptr<char[]> buffer;  // null: a copy
    std::size_t size = 0;
    // A copy's: bytes [offset, offset + length) of the file `source` reads.
    std::shared_ptr<FileReader> source;
    std::string path;  // the source's, for the message
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  static constexpr std::uint64_t kSlice = 1 << 20;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Piece> queue;
  std::uint64_t copying = 0;  // bytes of the copies queued
  std::vector<std::unique_ptr<char[]>> done;
  bool stop = false;
  bool write_back = false;
  bool failed = false;
  std::error_code reason;  // of the first failure
  std::string changed_log;  // the path of a log that lost bytes before they were copied
  std::thread thread;

  std::atomic<unsigned> changes{0};  // counts Change() calls, to watch without the lock

  // After changing what the other side waits for, with the lock held.
  void Change() {
    changes.fetch_add(1, std::memory_order_release);
    changed.notify_all();
  }

  // Waits, with `lock` held, until `ready()`: asleep until the other side
  // changes something. The two sides hand buffers over every hundred
  // microseconds or so, and on a virtual machine waking a sleeping thread
  // costs several, each time: so each first watches for a change for
  // kWatchUs (no system call, a notify then finds nobody to wake), and only
  // a longer wait sleeps.
  static constexpr int kWatchUs = 100;
  template <class Ready>
  void Await(std::unique_lock<std::mutex>& lock, Ready ready) {
    if (ready()) return;
    const unsigned seen = changes.load(std::memory_order_acquire);
    lock.unlock();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::microseconds(kWatchUs);
    while (changes.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < give_up) {
    }
    lock.lock();
    changed.wait(lock, ready);
  }

  void Run(SaveFile* file) {
    std::unique_lock lock(mutex);
    for (;;) {
      Await(lock, [this] { return !queue.empty() || stop; });
      if (queue.empty()) break;
      if (!queue.front().buffer) {
        // (The owner may lengthen the piece meanwhile, never move it.)
        const std::shared_ptr<FileReader> source = queue.front().source;
        const std::string path = queue.front().path;
        const std::uint64_t offset = queue.front().offset;
        const std::uint64_t n = std::min(queue.front().length, kSlice);
        lock.unlock();
        std::error_code why;
        const SaveFile::Copied copied = failed ? SaveFile::Copied::kDone : file->Copy(*source, offset, n, &why);
        lock.lock();
        if (!failed && copied == SaveFile::Copied::kShort) changed_log = path;
        if (!failed && copied != SaveFile::Copied::kDone) {
          reason = copied == SaveFile::Copied::kFailed ? why : std::make_error_code(std::errc::io_error);
          failed = true;
        }
        Piece& piece = queue.front();
        piece.offset += n;
        piece.length -= n;
        copying -= n;
        if (piece.length == 0) queue.pop_front();
        Change();
        continue;
      }
      Piece piece = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      std::error_code why;
      const bool ok = !failed && file->Write(piece.buffer.get(), piece.size, &why);
      lock.lock();
      if (!failed && !ok) reason = why;
      failed = failed || !ok;
      done.push_back(std::move(piece.buffer));
      Change();
    }
    if (write_back && !failed) file->StartWriteBack();
  }
};

AtomicFile::~AtomicFile() {
  JoinWriter();
  save_.reset();
  GiveBack(std::move(buffer_));
}

void AtomicFile::StopWriter(bool write_back) {
  if (!writer_) return;
  {
    std::lock_guard lock(writer_->mutex);
    if (writer_->stop) return;
    writer_->stop = true;
    writer_->write_back = write_back;
    writer_->Change();
  }
}

void AtomicFile::JoinWriter() {
  if (!writer_) return;
  StopWriter(false);
  writer_->thread.join();
  if (writer_->failed) {
    if (!failed_) reason_ = writer_->reason;
    if (!failed_) changed_ = writer_->changed_log;
    failed_ = true;
  }
  for (auto& buffer : writer_->done) GiveBack(std::move(buffer));
  writer_.reset();
  buffers_ = 1;
}

void AtomicFile::Fail(std::error_code reason) {
  if (!failed_) reason_ = reason;
  JoinWriter();
  save_.reset();
  failed_ = true;
  used_ = 0;
}

void AtomicFile::HandOver(bool more) {
  if (failed_) {
    used_ = 0;
    return;
  }
  if (!writer_ && (!WriterThreadPays() || written_here_ + used_ <= kWrittenHere)) {
    written_here_ += used_;
    if (std::error_code why; !save_->Write(buffer_.get(), used_, &why)) Fail(why);
    used_ = 0;
    return;
  }
  if (!writer_ && !StartWriter()) {
    // No thread to be had: write here and now.
    if (std::error_code why; !save_->Write(buffer_.get(), used_, &why)) Fail(why);
    used_ = 0;
    return;
  }
  std::unique_lock lock(writer_->mutex);
  if (writer_->failed) {
    lock.unlock();
    Fail();
    return;
  }
  Writer::Piece piece;
  piece.buffer = std::move(buffer_);
  piece.size = used_;
  writer_->queue.push_back(std::move(piece));
  used_ = 0;
  writer_->Change();
  if (!more) return;  // the last bytes: no buffer is needed after them
  // The next buffer: one the writer is done with, a new one while there are
  // fewer than kBuffers, or else the first the writer is done with.
  if (writer_->done.empty() && buffers_ < kBuffers) {
    lock.unlock();
    buffer_ = TakeBuffer();
    ++buffers_;
    return;
  }
  writer_->Await(lock, [this] { return !writer_->done.empty(); });
  buffer_ = std::move(writer_->done.back());
  writer_->done.pop_back();
}

bool AtomicFile::StartWriter() {
  try {
    auto writer = std::make_unique<Writer>();
    writer->thread = std::thread(&Writer::Run, writer.get(), save_.get());
    writer_ = std::move(writer);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool AtomicFile::Copy(const TextWindow& log, std::uint64_t begin, std::uint64_t end) {
  if (failed_) return true;  // dropped, as writes are
  const std::uint64_t size = end - begin;
  if (size < copy_at_least) return false;
  std::shared_ptr<FileReader> source = log.Reader();
  if (!source || !(copy_forced || source->MayCopy())) return false;
  // A small file is copied at once; a larger one by the writer thread,
  // while the caller reads on.
  if (!writer_ && (!WriterThreadPays() || written_here_ + used_ + size <= kWrittenHere || !StartWriter())) {
    if (std::error_code why; used_ > 0 && !save_->Write(buffer_.get(), used_, &why)) {
      Fail(why);
      return true;
    }
    written_here_ += used_ + size;
    used_ = 0;
    CopyHere(*source, log.path(), begin, size);
    return true;
  }
  // The bytes gathered before go first.
  if (used_ > 0) HandOver();
  if (failed_) return true;
  std::unique_lock lock(writer_->mutex);
  if (writer_->failed) {
    lock.unlock();
    Fail();
    return true;
  }
  Writer::Piece* last = writer_->queue.empty() ? nullptr : &writer_->queue.back();
  if (last && !last->buffer && last->source == source && last->offset + last->length == begin) {
    last->length += size;  // it continues the copy before
  } else {
    Writer::Piece piece;
    piece.source = std::move(source);
    piece.path = log.path();
    piece.offset = begin;
    piece.length = size;
    writer_->queue.push_back(std::move(piece));
  }
  writer_->copying += size;
  writer_->Change();
  writer_->Await(lock, [this] { return writer_->copying <= kCopyAhead || writer_->failed; });
  return true;
}

bool AtomicFile::CopyHere(FileReader& source, const std::string& path, std::uint64_t begin, std::uint64_t size) {
  std::error_code why;
  const SaveFile::Copied copied = save_->Copy(source, begin, size, &why);
  if (copied == SaveFile::Copied::kDone) return true;
  if (copied == SaveFile::Copied::kShort) changed_ = path;
  Fail(copied == SaveFile::Copied::kFailed ? why : std::make_error_code(std::errc::io_error));
  return false;
}

void AtomicFile::Write(std::string_view bytes) {
  while (!bytes.empty() && !failed_) {
    const std::size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (used_ == kBufferSize) HandOver();
  }
}

void AtomicFile::StartCommit(Flush flush) {
  const bool at_once = flush == Flush::kAtOnce;
  if (writer_ && used_ > 0) HandOver(false);
  if (writer_) {
    StopWriter(!at_once);
  } else if (!at_once && !failed_) {
    // Small enough for one buffer: written here, the flush left for later.
    if (std::error_code why; !save_->Write(buffer_.get(), used_, &why)) Fail(why);
    used_ = 0;
    if (!failed_) save_->StartWriteBack();
  }
}

void AtomicFile::Settle() {
  JoinWriter();
  GiveBack(std::move(buffer_));
}

bool AtomicFile::FlushFileSystem() { return !failed_ && save_->SyncFileSystem(); }

std::string AtomicFile::Folder() const { return std::string(FolderPart(target_)); }

void AtomicFile::FinishCommit(bool sync_folder) {
  JoinWriter();
  if (std::error_code why; !failed_ && used_ > 0 && !save_->Write(buffer_.get(), used_, &why)) Fail(why);
  used_ = 0;
  if (failed_ && !changed_.empty()) {
    save_.reset();
    ThrowChangedMeanwhile(changed_);
  }
  if (failed_) ThrowCannotCreate(path_, reason_);
  failed_ = true;  // nothing more to commit, whatever happens
  save_->PutAtTarget({path_, read_, meter_, flushed_, trash_, sync_folder});
}

void CallsSave::PutAtTarget(const SaveCommit& commit) {
  if (!commit.flushed) {
    // The last bytes may take long to reach the disk: a stop is still
    // heard meanwhile.
    ProgressMeter* const meter = commit.meter;
    bool stopped = false;
    const std::error_code why = calls_.Flush(fd_.get(), [meter] { return !meter || meter->Poll(); }, &stopped);
    if (stopped) {
      Drop();
      throw Stopped();
    }
    if (why) Fail(commit.shown, why);
  }
  Placement placement;
  placement.calls = &calls_;
  if (const std::error_code why = calls_.Stamp(fd_.get(), &placement.temp_stamp)) Fail(commit.shown, why);
  const std::string folder(FolderPart(target_));
  if (!had_target_ && commit.read.empty() && temp_.empty() && !calls_.LinkAsNew(fd_.get(), temp_, target_)) {
    // A new file, in place at once under its own name.
    if (const std::error_code why = fd_.Close()) {
      calls_.Remove(target_);
      ThrowCannotCreate(commit.shown, why);
    }
    if (commit.sync_folder) calls_.SyncFolder(folder);
    SweepLeftovers(target_);
    return;
  }
  // From here the temporary file is PutInPlace's, on success and failure:
  // it names it only when it is committed.
  placement.fd = fd_.Release();
  placement.hold = hold_.Release();
  placement.temp = std::exchange(temp_, std::string());
  placement.target = target_;
  placement.shown = commit.shown;
  placement.read = ReadLogOfTarget(commit.read);
  placement.meter = commit.meter;
  placement.trash = commit.trash;
  PutInPlace(placement);
  if (commit.sync_folder) calls_.SyncFolder(folder);
}

void AtomicFile::ReplaceOnlyIfUnchanged(const TextWindow& read) {
  if (std::find(in_place_.begin(), in_place_.end(), &read) != in_place_.end()) KeepUnfinishedLine(read.Tail());
  ReadLog log{CurrentFiles().Calls().SaveTarget(read.path()), read.Stamp(), read.Tail(), read.EndedAtNul()};
  log.hashed = read.Hash(&log.hash);
  read_.push_back(std::move(log));
}

void AtomicFile::MayReplace(TextWindow& input) {
  if (!save_) return;
  SaveCalls& calls = CurrentFiles().Calls();
  if ((input.OpenedStamp().index != 0 && save_->Replaces(input.OpenedStamp())) ||
      calls.SamePlace(calls.SaveTarget(input.path()), target_)) {
    input.HashAsRead();
    in_place_.push_back(&input);
  }
}

void AtomicFile::KeepUnfinishedLine(const std::string& tail) {
  // The log's last line as read, when it has no line feed yet (a CR alone
  // may end it: its LF is still to come).
  if (tail.empty() || tail.back() == '\n') return;
  const std::size_t feed = tail.rfind('\n');
  if (feed == std::string::npos && tail.size() >= TextWindow::kTailSize) return;  // longer than the tail
  const std::string_view line = std::string_view(tail).substr(feed == std::string::npos ? 0 : feed + 1);
  const std::string_view core = line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
  // The writers end every line they write with CR LF; in the buffer still,
  // that break goes.
  const std::size_t written = core.size() + 2;
  if (failed_ || used_ < written) return;
  const char* const end = buffer_.get() + used_;
  if (std::string_view(end - written, core.size()) != core || end[-2] != '\r' || end[-1] != '\n') return;
  used_ -= line.back() == '\r' ? 1 : 2;
}

const ReadLog* CallsSave::ReadLogOfTarget(const std::vector<ReadLog>& logs) const {
  if (logs.empty()) return nullptr;
  FileStamp now;
  const bool exists = CurrentFiles().StampOfPath(target_, &now);
  // By its name, whatever happened to the file meanwhile (another program
  // may have put a new one in its place since it was read), or by its
  // identity, however it is spelt.
  for (const ReadLog& read : logs) {
    if (calls_.SamePlace(read.path, target_) || (had_target_ && read.stamp.SameFile(target_at_start_)) ||
        (exists && read.stamp.SameFile(now))) {
      return &read;
    }
  }
  return nullptr;
}

}  // namespace textlog
