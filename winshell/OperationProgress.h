// How the window shows a long operation: after about half a second a dialog
// with the operation's name, a bar and キャンセル. While the operation runs
// the window repaints but takes no input (it is disabled, as under a modal
// dialog), and closing it waits.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "operations/message_sink.h"

namespace win {
class Button;
class Label;
class ProgressBar;
}  // namespace win

class OperationProgress : public pokunari::Progress {
 public:
  OperationProgress(HWND window, HFONT font, std::wstring name);
  ~OperationProgress() override;
  OperationProgress(const OperationProgress&) = delete;
  OperationProgress& operator=(const OperationProgress&) = delete;

  bool Continue(std::uint64_t done, std::uint64_t total) override;

  // Where a message box shown meanwhile belongs: the dialog when it shows,
  // else the window.
  HWND Owner() const;

  // Makes the dialog now, as it appears after half a second (for the
  // screenshot helper too).
  void ShowDialog(bool known_total);
  HWND dialog() const { return dialog_; }

  static constexpr DWORD kShowAfterMs = 500;

  // Tests: the `report`-th report of the next operation answers as if
  // キャンセル had been pressed (nullopt: never).
  static void StopAtReportForTesting(std::optional<int> report);
  // Tests: called at every report of the next operations with its number,
  // as a user acting meanwhile would (empty: nothing).
  static void OnReportForTesting(std::function<void(int report)> act);

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // Handles what waits in the queue: paints, the dialog's clicks and keys.
  void Pump();

  HWND window_;
  HFONT font_;
  std::wstring name_;
  DWORD started_;
  DWORD last_pump_ = 0;
  bool pumped_ = false;
  int reports_ = 0;
  bool cancelled_ = false;
  HWND dialog_ = nullptr;
  std::unique_ptr<win::Label> label_;
  std::unique_ptr<win::ProgressBar> bar_;
  std::unique_ptr<win::Button> cancel_;
};
