// The text of a file seen through a window that slides forward, for scans
// that look at whole game blocks rather than at every line.
//
// The text ends at the end of the file or at its first NUL byte. Positions
// count bytes from the start of the file; bytes [Start(), Limit()) are in
// memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <initializer_list>

#include "files/failure.h"
#include "files/file_system.h"
#include "files/files.h"
#include "files/prefix_hash.h"
#include "files/progress.h"

namespace textlog {

class ProgressMeter;

class TextWindow {
 public:
  // Opens the file and reads its first chunk; a file that cannot be opened
  // or read, or a folder, throws "ファイル %s は開けません" with `path`. A
  // file some program holds open for writing (a client writing a game) is
  // waited for first, kWriterWaitMs at the most, then refused with "ファイル
  // %s を他のプログラムが書き込み用に開いています…".
  // A stop asked through `meter` is heard during that wait.
  // `left_open` tells by a text's last bytes (whole lines) whether it stops
  // inside a record, which its writer may not have finished; null: never.
  using OpenEndTest = bool (*)(std::string_view tail);
  explicit TextWindow(const std::string& path, ProgressMeter* meter = nullptr, OpenEndTest left_open = nullptr);
  static TextWindow FromBytes(std::string_view bytes);
  TextWindow(TextWindow&& other) noexcept;
  ~TextWindow();
  TextWindow(const TextWindow&) = delete;
  TextWindow& operator=(const TextWindow&) = delete;
  TextWindow& operator=(TextWindow&&) = delete;

  std::uint64_t Start() const { return start_; }
  std::uint64_t Limit() const { return start_ + size_; }
  const char* At(std::uint64_t pos) const { return data_.get() + (pos - start_); }
  std::string_view View(std::uint64_t from, std::uint64_t to) const {
    return std::string_view(At(from), static_cast<std::size_t>(to - from));
  }
  // No byte beyond Limit() will come.
  bool Complete() const { return complete_; }

  // Reads more of the text; bytes before `keep` may be dropped, and every
  // pointer into the window becomes invalid. False when the text is
  // complete already.
  bool Extend(std::uint64_t keep);

  const std::string& path() const { return path_; }

  // Lets go of the file once the scan is done with it (the bytes in memory
  // stay): a save may then replace it, which Windows refuses for a file
  // still open.
  void Close();

  // The file as it was read, for AtomicFile::ReplaceOnlyIfUnchanged: taken
  // when the text was read to its end (or, for a text not read to its end,
  // when it was closed). A file that changed between its opening and then
  // has a stamp that matches no file. All zero for a text in memory.
  const FileStamp& Stamp() const { return stamp_; }

  // The last bytes of the file as read (up to kTailSize), ending where
  // Stamp()'s size does: a save that replaces the file tells by them
  // whether a file that grew meanwhile was only appended to.
  static constexpr std::size_t kTailSize = 4096;
  const std::string& Tail() const {
    if (tail_.size() > kTailSize) tail_.erase(0, tail_.size() - kTailSize);
    return tail_;
  }

  // The file may be the one a save replaces: from now on every byte read
  // goes into a hash (those read before too, while the window still holds
  // them all), which the save checks the file that came out against.
  void HashAsRead();
  // The hash of every byte read, when HashAsRead covered them all.
  bool Hash(std::uint64_t* value) const {
    if (!hashing_) return false;
    *value = hash_.Value();
    return true;
  }
  // The open file, for a save that copies bytes of it by their place
  // (AtomicFile::Copy, which keeps it open until they are copied); null
  // once closed or for a text in memory.
  std::shared_ptr<FileReader> Reader() const { return file_; }
  // The stamp the file had when it was opened.
  const FileStamp& OpenedStamp() const { return opened_; }

  // The text ended at a NUL byte, before the end of the file: the bytes
  // after it are not in the text.
  bool EndedAtNul() const { return ended_at_nul_; }
  // When it did: the bytes of the file from that NUL (itself included) to
  // the file's end, as far as the file was known when it was read (its size
  // at the opening, or what was read if it grew); the text and they make the
  // whole file. 0 otherwise.
  std::uint64_t BytesAfterText() const;

  // Reads the text's bytes [from, from + size) again from the file, which
  // must still be open (bytes the window has dropped, for a scan that writes
  // in another order than it read); the range lies before Limit(). A read
  // the system refuses throws "ファイル %s は開けません"; a file that has lost
  // those bytes meanwhile throws "ファイル %s が処理中に書き換えられました…".
  void ReadAgain(std::uint64_t from, char* data, std::size_t size);

  // The file has changed since it was opened (grown, rewritten, replaced
  // or gone); never for a text in memory.
  bool ChangedSinceOpened() const;

  // Reports every read to `meter` (which may stop the operation), counting
  // the file's size into its total; bytes read before count too.
  void ReportTo(ProgressMeter* meter);

  // Tests and fuzzers: read this many bytes at a time (normally 128 KiB), so
  // that small logs cross the window's edge too. 0 restores the default.
  static void SetChunkForTesting(std::size_t bytes);

  // The largest number of bytes any window has held in memory since the last
  // reset: scans that keep only what they still need stay at the size a
  // fresh window has (UsualCapacity()), whatever the size of the log.
  static std::size_t HighWaterMark();
  static void ResetHighWaterMark();
  static std::size_t UsualCapacity();

 private:
  TextWindow() = default;
  void ReadMore();
  void WaitForWriters(ProgressMeter* meter);

  std::shared_ptr<FileReader> file_;  // null once closed
  std::uint64_t file_size_ = 0;
  std::uint64_t read_ = 0;  // bytes read from the file so far
  ProgressMeter* meter_ = nullptr;
  std::string path_;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::uint64_t start_ = 0;
  std::size_t size_ = 0;
  bool complete_ = false;
  void StampAtTheEnd(std::uint64_t size);  // `size`: what the file held if it did not change

  mutable std::string tail_;  // up to twice kTailSize; Tail() trims it
  bool ended_at_nul_ = false;
  bool from_file_ = false;  // read from a file of the Files in use (else FromBytes)
  bool stamped_ = false;
  // A text written a moment ago that ends inside a line or inside a record
  // (left_open_): whether the rest came within the wait (the first wait
  // sets the deadline of them all).
  bool EndsUnfinished() const;
  bool RestCame();
  OpenEndTest left_open_ = nullptr;
  std::int64_t rest_deadline_ms_ = -1;  // steady clock, -1: no wait yet
  FileStamp opened_;  // when it was opened
  FileStamp stamp_;
  bool hashing_ = false;
  PrefixHash hash_;  // of the bytes read, while hashing_
};

// Runs `work`, which reads `logs`. A failure it throws while one of them
// has changed since it was opened is reported as "ファイル %s が処理中に書き換え
// られました…" instead: a client writing a game at that moment leaves a
// half-written line, which reads as nonsense.
template <class Work>
void ReadingLiveLogs(std::initializer_list<const TextWindow*> logs, Work work) {
  try {
    work();
  } catch (const Stopped&) {
    throw;
  } catch (const Failure&) {
    for (const TextWindow* log : logs) {
      if (log->ChangedSinceOpened()) ThrowChangedMeanwhile(log->path());
    }
    throw;
  }
}

}  // namespace textlog
