#include "winshell/OperationProgress.h"

#include <shellapi.h>

#include "winshell/Controls.h"
#include "winshell/Dialogs.h"

namespace {

constexpr const wchar_t* kDialogClass = L"TProgressDialog";
constexpr int kWidth = 320, kHeight = 100;  // inside the frame

bool IsUserInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         message == WM_DROPFILES || message == WM_CONTEXTMENU;
}

}  // namespace

OperationProgress::OperationProgress(HWND window, HFONT font, std::wstring name)
    : window_(window), font_(font), name_(std::move(name)) {}

OperationProgress::~OperationProgress() {
  // What waits still: input meant for the window is dropped, not kept for
  // later.
  Pump();
  if (dialog_) {
    SetActiveWindow(window_);
    cancel_.reset();
    bar_.reset();
    label_.reset();
    DestroyWindow(dialog_);
  }
}

HWND OperationProgress::Owner() const { return dialog_ ? dialog_ : window_; }

void OperationProgress::ShowDialog(bool known_total) {
  win::RegisterWindowClass(kDialogClass, Procedure);
  // No close box: キャンセル (or Escape) stops the operation; closing the
  // dialog as a window (Alt+F4 on it) closes the window, as the window's own
  // close box does.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
  RECT frame{0, 0, win::Scale(kWidth), win::Scale(kHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  RECT over{};
  GetWindowRect(window_, &over);
  dialog_ = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kDialogClass, MessageBoxes::Title().c_str(), style,
                            over.left + (over.right - over.left - w) / 2, over.top + (over.bottom - over.top - h) / 2, w,
                            h, window_, nullptr, GetModuleHandleW(nullptr), this);
  if (!dialog_) return;
  label_ = std::make_unique<win::Label>(win::CreateArgs{dialog_, {12, 12, 296, 16}, name_, font_});
  bar_ = std::make_unique<win::ProgressBar>(win::CreateArgs{dialog_, {12, 36, 296, 18}, {}, font_}, known_total);
  cancel_ = std::make_unique<win::Button>(win::CreateArgs{dialog_, {220, 66, 88, 24}, L"キャンセル", font_});
  SetWindowLongPtrW(cancel_->hwnd(), GWLP_ID, IDCANCEL);
  cancel_->onClick = [this] { cancelled_ = true; };
  ShowWindow(dialog_, SW_SHOW);
  SetFocus(cancel_->hwnd());
}

LRESULT CALLBACK OperationProgress::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<OperationProgress*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  if (win::Control::Reflect(message, wparam, lparam, &result)) return result;
  switch (message) {
    case WM_COMMAND:
      // Escape in the dialog.
      if (LOWORD(wparam) == IDCANCEL && self) self->cancelled_ = true;
      return 0;
    case WM_CLOSE:
      if (self) PostMessageW(self->window_, WM_CLOSE, 0, 0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

void OperationProgress::Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that waits for it
      return;
    }
    // Clicks and keys meant for the window are dropped, not kept for later;
    // Alt+F4 closes it (which stops the operation), as its close box does.
    const bool alt_f4 = message.message == WM_SYSKEYDOWN && message.wParam == VK_F4;
    if (alt_f4 && dialog_ && (message.hwnd == dialog_ || IsChild(dialog_, message.hwnd))) {
      PostMessageW(window_, WM_CLOSE, 0, 0);
      continue;
    }
    if (IsUserInput(message.message) && !alt_f4 && message.hwnd &&
        (message.hwnd == window_ || IsChild(window_, message.hwnd))) {
      if (message.message == WM_DROPFILES) DragFinish(reinterpret_cast<HDROP>(message.wParam));
      continue;
    }
    if (dialog_ && IsDialogMessageW(dialog_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void OperationProgress::Refresh(std::uint64_t done, std::uint64_t total, bool show_dialog) {
  if (!dialog_ && show_dialog) ShowDialog(total > 0);
  if (bar_ && total > 0) bar_->SetPosition(static_cast<int>(done * 1000 / total));
  Pump();
}
