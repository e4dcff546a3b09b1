// How far an operation has read its input, and a way to stop it there.
#pragma once

#include <cstdint>

#include "files/failure.h"

namespace textlog {

// Told as the input is read; a front end shows it and asks the user.
class Progress {
 public:
  virtual ~Progress() = default;
  // `done` of `total` bytes of the input read (`total` 0 when the size is
  // not known, as for a pipe). False asks the operation to stop.
  virtual bool Continue(std::uint64_t done, std::uint64_t total) = 0;
};

// The failure of an operation stopped through its Progress: it ends there as
// at any failure (nothing at its output path changes; pieces of a split by
// count saved before stay).
class Stopped : public Failure {
 public:
  Stopped() : Failure("中止しました") {}
};

// Adds up what an operation's windows read (a merge reads two logs) and asks
// the Progress after each read; throws Stopped when it says stop.
class ProgressMeter {
 public:
  explicit ProgressMeter(Progress* progress) : progress_(progress) {}
  // A window joins with its size and what it has read already; the next
  // read reports it.
  void Join(std::uint64_t size, std::uint64_t read) {
    total_ += size;
    done_ += read;
  }
  void Read(std::uint64_t bytes) {
    done_ += bytes;
    Check();
  }
  // Asks without throwing: false when asked to stop. Keeps a window live
  // during work that is not reading.
  bool Poll() { return !progress_ || progress_->Continue(done_, total_); }
  // Asks again without new bytes (a read that was interrupted).
  void Check() {
    if (progress_ && !progress_->Continue(done_, total_)) throw Stopped();
  }

 private:
  Progress* progress_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace textlog
