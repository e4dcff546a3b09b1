// How the window shows a long operation: after about half a second a dialog
// with the operation's name, a bar and キャンセル. While the operation runs
// the window repaints but takes no input: its clicks and keys are dropped.
// It stays enabled, so that its close box (and Alt+F4, also on the dialog)
// still close it, which stops the operation as キャンセル does (see TForm1).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "window/window_progress.h"

namespace win {
class Button;
class Label;
class ProgressBar;
}  // namespace win

class OperationProgress : public pokunari::WindowProgress {
 public:
  OperationProgress(HWND window, HFONT font, std::wstring name);
  ~OperationProgress() override;
  OperationProgress(const OperationProgress&) = delete;
  OperationProgress& operator=(const OperationProgress&) = delete;

  // Where a message box shown meanwhile belongs: the dialog when it shows,
  // else the window.
  HWND Owner() const;

  // Makes the dialog now, as it appears after half a second (for the
  // screenshot helper too).
  void ShowDialog(bool known_total);
  HWND dialog() const { return dialog_; }

  // Stops the operation as キャンセル does (the window is being closed).
  void Stop() { cancelled_ = true; }

 protected:
  void Refresh(std::uint64_t done, std::uint64_t total, bool show_dialog) override;
  bool Cancelled() const override { return cancelled_; }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // Handles what waits in the queue: paints, the dialog's clicks and keys.
  void Pump();

  HWND window_;
  HFONT font_;
  std::wstring name_;
  bool cancelled_ = false;
  HWND dialog_ = nullptr;
  std::unique_ptr<win::Label> label_;
  std::unique_ptr<win::ProgressBar> bar_;
  std::unique_ptr<win::Button> cancel_;
};
