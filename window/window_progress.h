// How a window follows a long operation, apart from drawing it: each report
// is counted (tests may answer one ahead of time), and a few dozen times a
// second the window refreshes its view (the progress dialog once half a
// second has passed) and handles what waits for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "operations/message_sink.h"

namespace pokunari {

class WindowProgress : public Progress {
 public:
  bool Continue(std::uint64_t done, std::uint64_t total) final;

  static constexpr std::chrono::milliseconds kShowAfter{500};
  static constexpr std::chrono::milliseconds kRefreshEvery{30};

  // Tests: the `report`-th report of the next operation answers as if
  // キャンセル had been pressed (nullopt: never).
  static void StopAtReportForTesting(std::optional<int> report);
  // Tests: called at every report of the next operations with its number,
  // as a user acting meanwhile would (empty: nothing).
  static void OnReportForTesting(std::function<void(int report)> act);

 protected:
  // Shows `done` of `total` bytes (`total` 0: not known), with the dialog
  // once `show_dialog`, and handles the events that wait.
  virtual void Refresh(std::uint64_t done, std::uint64_t total, bool show_dialog) = 0;
  // キャンセル has been pressed.
  virtual bool Cancelled() const = 0;

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point started_ = Clock::now();
  std::optional<Clock::time_point> refreshed_;
  int reports_ = 0;
};

}  // namespace pokunari
