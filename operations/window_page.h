// What the window does apart from drawing itself, shared by the Qt window
// and the Win32 one: the notes its pages show, reading the conditional split
// page from the settings file when it opens, and the conditional split as
// its button runs it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "operations/conditional_split.h"
#include "operations/message_sink.h"
#include "operations/settings.h"

namespace pokunari {

// The original's default texts of the path fields (UTF-8): the mahjong
// client's log and a file on the desktop, as Windows knew them.
inline constexpr const char* kOriginalLogPath = "c:\\Program Files\\MjTonpu\\mjscore.txt";
inline constexpr const char* kOriginalOutputPath = "c:\\WINDOWS\\ﾃﾞｽｸﾄｯﾌﾟ\\pokunari.txt";

// Where a window of `width` x `height` wanted at (`x`, `y`) goes: as far up
// and left as needed to lie wholly within the screen area from (`left`,
// `top`) to just before (`right`, `bottom`); a window larger than the area
// keeps its top left corner on it.
struct Place {
  int x, y;
};
Place PlaceWithin(int left, int top, int right, int bottom, int width, int height, int x, int y);

// The pages' notes, one UTF-8 line each: the table of file sizes (Memo1),
// the merge's notes (Memo2), the handle-name replacement's notes (Memo3).
std::span<const char* const> SizeTableNote();
std::span<const char* const> MergeNote();
std::span<const char* const> RenameNote();

// At window creation: the period ends today at every start (also without a
// settings file, and when reading it fails before it gets that far); then
// the settings file is read into `fields`. A failure is thrown with
// `fields` holding what was read so far.
void LoadSplitPage(const std::string& settings_file, SplitPageFields& fields, textlog::DateTime now);

// The conditional split's button: both checks of the request; once they
// pass, the page is remembered in the settings file (its folder made when
// missing) and the games are copied.
void RunSplitPage(const SplitRequest& request, const SplitPageFields& page, const std::string& settings_file,
                  MessageSink& sink, Progress* progress);

// How a window follows a long operation, apart from drawing it: each
// report is counted (tests may answer one ahead of time), and a few dozen
// times a second the window refreshes its view (the progress dialog once
// half a second has passed) and handles what waits for it.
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
