// Win32 controls as thin typed objects, each made from a small CreateArgs.
// A control's own notifications (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*) reach
// it through the window that holds it (Reflect), so no window procedure
// knows the controls one by one.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <string_view>

#include "textlog/date_time.h"

namespace win {

// A rectangle in the window's pixels at 96 dots per inch.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// Pixels at 96 dots per inch to the screen's.
int Scale(int pixels);

// Registers a window class of this program on the button face, with the
// arrow cursor (a second call for the same name does nothing).
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon = nullptr);

struct CreateArgs {
  HWND parent = nullptr;
  Box box;
  std::wstring_view text;
  HFONT font = nullptr;
  bool enabled = true;
};

class Control {
 public:
  Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control() = default;

  HWND hwnd() const { return hwnd_; }
  std::wstring Text() const;
  void SetText(std::wstring_view text);
  bool Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }

  // The control made for `hwnd`, or null.
  static Control* From(HWND hwnd);

  // Hands a message a window got about one of its controls to that control;
  // true (and the result in `result`) when the control took it.
  static bool Reflect(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

 protected:
  // WM_COMMAND's notification code for this control.
  virtual void OnCommand(int /*code*/) {}
  // WM_NOTIFY; the result goes back to the control.
  virtual LRESULT OnNotify(NMHDR* /*header*/) { return 0; }
  // The brush for WM_CTLCOLORSTATIC / WM_CTLCOLOREDIT; null for the default.
  virtual HBRUSH OnColor(HDC /*dc*/) { return nullptr; }

  void Create(const CreateArgs& args, const wchar_t* window_class, DWORD style, DWORD ex_style = 0);

  HWND hwnd_ = nullptr;
};

class Button : public Control {
 public:
  explicit Button(const CreateArgs& args, DWORD style = BS_PUSHBUTTON);
  std::function<void()> onClick;
  // Presses it as a mouse click or a key would.
  void Click() { SendMessageW(hwnd_, BM_CLICK, 0, 0); }

 protected:
  void OnCommand(int code) override;
};

class CheckBox : public Control {
 public:
  explicit CheckBox(const CreateArgs& args);
  bool Checked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void SetChecked(bool checked) { SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }
  // Ticks or unticks it as a mouse click or a key would.
  void Click() { SendMessageW(hwnd_, BM_CLICK, 0, 0); }
};

class GroupBox : public Control {
 public:
  explicit GroupBox(const CreateArgs& args);
};

class Label : public Control {
 public:
  explicit Label(const CreateArgs& args);
};

// A single-line field; `args.text` is its cue banner, not its text. A path
// field also takes a file dropped on it from Explorer (WM_DROPFILES) while
// its window takes input. Any other field keeps a pasted text whole, line
// breaks and all, where the system's field would keep only its first line:
// the pages then refuse it, as they refuse it from the Linux window, rather
// than work with a text the user did not give.
class Edit : public Control {
 public:
  explicit Edit(const CreateArgs& args, bool path_field = false);
  ~Edit() override;

 private:
  static LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR self);
  bool path_field_;
};

// A read-only note of several lines on a white ground, scrolled upright
// (with a scroll bar when `scroll_bar` says so, or when it does not fit).
// Tab and Shift+Tab move on from it, as from any read-only text (the
// system's multiline field would keep them); the arrows move a caret
// through it, line by line, from where it was; while focused, a frame in
// the highlight colour shows it.
class Memo : public Control {
 public:
  Memo(const CreateArgs& args, bool scroll_bar);
  ~Memo() override;

 protected:
  HBRUSH OnColor(HDC dc) override;

 private:
  static LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR self);
};

// A drop-down list to choose from (its list is shown below `box`).
class ComboBox : public Control {
 public:
  ComboBox(const CreateArgs& args, std::initializer_list<std::wstring_view> items, int selected);
  int Selected() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)); }
};

// A date picker (the system's, with a drop-down calendar) showing the day as
// YYYY/MM/DD and holding a fixed time of day beside it.
class DatePicker : public Control {
 public:
  DatePicker(const CreateArgs& args, int hour, int minute, int second);
  // The shown day at the held time of day.
  textlog::DateTime Value() const;
  // Shows the day of `value`; the held time of day stays.
  void SetDay(textlog::DateTime value);
  void SetDay(int year, int month, int day);
  // The picker's calendar sets the day as a user picking one would.
  void PickForTesting(int year, int month, int day);

 private:
  textlog::DateTime time_of_day_;
};

// The thin bar of a long operation, counted in thousandths; with no total,
// a bar that only moves.
class ProgressBar : public Control {
 public:
  ProgressBar(const CreateArgs& args, bool known_total);
  void SetPosition(int thousandths) { SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(thousandths), 0); }
};

// A plain window holding other controls (a page, a dialog's inside), on the
// button face: it hands their notifications to them.
class Panel : public Control {
 public:
  Panel(const CreateArgs& args, bool border);

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
};

}  // namespace win
