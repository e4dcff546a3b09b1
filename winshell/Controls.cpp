/*
 * Makes Win32 child windows and ties them to their C++ objects. Create scales the box, makes the
 * window and stores the object's address as a window property; Reflect later reads that property
 * through From and calls the object's virtual handler. Panel's window procedure offers its
 * messages to Reflect before the default handling, so controls placed on a panel need no further
 * wiring. Edit and Memo also subclass their windows to change how drops, pastes, keys, focus and
 * the frame behave.
 */
#include "winshell/Controls.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>

namespace win {

namespace {

constexpr const wchar_t* kControlProperty = L"pokunari.control";
constexpr const wchar_t* kPanelClass = L"TPanel";

// Read once and kept for the life of the process, so all boxes share one scale. 96, which leaves
// sizes unchanged, stands in when the screen gives no usable value.
int ScreenDpi() {
  static const int dpi = [] {
    HDC screen = GetDC(nullptr);
    const int value = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return value > 0 ? value : 96;
  }();
  return dpi;
}

}  // namespace

int Scale(int pixels) { return MulDiv(pixels, ScreenDpi(), 96); }

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon) {
  WNDCLASSEXW kind{};
  kind.cbSize = sizeof kind;
  // A class already registered keeps its first procedure and icon.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &kind)) return;
  kind.lpfnWndProc = procedure;
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.hIcon = icon;
  kind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour used as a class brush is given as its index plus one, so that no colour reads
  // as a null brush.
  kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  kind.lpszClassName = name;
  RegisterClassExW(&kind);
}

std::wstring Control::Text() const {
  // The reported length may exceed the real one, so the buffer is sized by it, plus one for the
  // terminating null, and then cut to what was really copied.
  const int length = GetWindowTextLengthW(hwnd_);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd_, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

void Control::SetText(std::wstring_view text) { SetWindowTextW(hwnd_, std::wstring(text).c_str()); }

Control* Control::From(HWND hwnd) {
  // A window without the property gives null, so Reflect leaves messages about foreign windows to
  // the default handling.
  return hwnd ? static_cast<Control*>(GetPropW(hwnd, kControlProperty)) : nullptr;
}

bool Control::Reflect(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_COMMAND:
      // Menu and accelerator commands carry no window in lparam; From then gives null and the
      // message is not taken.
      if (Control* control = From(reinterpret_cast<HWND>(lparam))) {
        control->OnCommand(HIWORD(wparam));
        *result = 0;
        return true;
      }
      return false;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (Control* control = From(header->hwndFrom)) {
        *result = control->OnNotify(header);
        return true;
      }
      return false;
    }
    // A read-only edit field asks for its colours with WM_CTLCOLORSTATIC, so Memo::OnColor is
    // reached through this case.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      if (Control* control = From(reinterpret_cast<HWND>(lparam))) {
        if (HBRUSH brush = control->OnColor(reinterpret_cast<HDC>(wparam))) {
          *result = reinterpret_cast<LRESULT>(brush);
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

void Control::Create(const CreateArgs& args, const wchar_t* window_class, DWORD style, DWORD ex_style) {
  hwnd_ = CreateWindowExW(ex_style, window_class, std::wstring(args.text).c_str(),
                          style | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | (args.enabled ? 0 : WS_DISABLED),
                          Scale(args.box.x), Scale(args.box.y), Scale(args.box.w), Scale(args.box.h), args.parent,
                          nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd_) return;
  // The property is set only once the window exists, so notifications sent while it is being
  // created find no control. The raw address is stored, which is why a Control can't be copied.
  SetPropW(hwnd_, kControlProperty, this);
  if (args.font) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(args.font), FALSE);
}

Button::Button(const CreateArgs& args, DWORD style) { Create(args, L"BUTTON", style | WS_TABSTOP); }

void Button::OnCommand(int code) {
  if (code == BN_CLICKED && onClick) onClick();
}

CheckBox::CheckBox(const CreateArgs& args) { Create(args, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP); }

GroupBox::GroupBox(const CreateArgs& args) { Create(args, L"BUTTON", BS_GROUPBOX); }

Label::Label(const CreateArgs& args) { Create(args, L"STATIC", SS_LEFT | SS_NOPREFIX); }

Edit::Edit(const CreateArgs& args, bool path_field) : path_field_(path_field) {
  // The text is removed before Create, or the cue would become the field's real content.
  CreateArgs empty = args;
  empty.text = {};
  Create(empty, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE | (path_field ? WS_EX_ACCEPTFILES : 0));
  // A caption shows grey while the field is empty (a cue banner).
  if (hwnd_ && !args.text.empty()) {
    const std::wstring cue(args.text);
    SendMessageW(hwnd_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(cue.c_str()));
  }
  // Subclass reads path_field_ through this pointer at every message, so the destructor unhooks it
  // before the object goes.
  if (hwnd_) SetWindowSubclass(hwnd_, Subclass, 1, reinterpret_cast<DWORD_PTR>(this));
}

Edit::~Edit() {
  if (hwnd_) RemoveWindowSubclass(hwnd_, Subclass, 1);
}

namespace {

// The clipboard's text, or nothing.
std::wstring ClipboardText(HWND owner) {
  std::wstring text;
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      // Copied while locked: the memory belongs to the clipboard and can't be used after it is
      // closed.
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

}  // namespace

LRESULT CALLBACK Edit::Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR self) {
  const bool path_field = reinterpret_cast<Edit*>(self)->path_field_;
  if (message == WM_DROPFILES && path_field) {
    auto* drop = reinterpret_cast<HDROP>(wparam);
    // The first file dropped; none while an operation keeps the window
    // from taking input.
    if (IsWindowEnabled(GetAncestor(hwnd, GA_ROOT)) && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
      // This length leaves out the terminating null: for C:\a.txt it is 8, so the buffer holds 9
      // characters and is then cut back to 8.
      const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
      std::wstring path(length + 1, L'\0');
      DragQueryFileW(drop, 0, path.data(), length + 1);
      path.resize(length);
      reinterpret_cast<Edit*>(self)->SetText(path);
    }
    // Frees the drop's memory, also when the file was refused.
    DragFinish(drop);
    return 0;
  }
  // Read-only fields are left out because EM_REPLACESEL would write even into them. Text without a
  // line break takes the system's own paste below.
  if (message == WM_PASTE && !path_field && !(GetWindowLongPtrW(hwnd, GWL_STYLE) & ES_READONLY)) {
    const std::wstring text = ClipboardText(hwnd);
    if (text.find_first_of(L"\r\n") != std::wstring::npos) {
      SendMessageW(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
      return 0;
    }
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

Memo::Memo(const CreateArgs& args, bool scroll_bar) {
  Create(args, L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_TABSTOP | WS_VSCROLL, WS_EX_CLIENTEDGE);
  if (!hwnd_) return;
  SetWindowSubclass(hwnd_, Subclass, 1, 0);
  // A note that fits its box shows no scroll bar; one that does not (its
  // lines wrapped at a large scale, or in a wider font) scrolls.
  if (!scroll_bar) {
    ShowScrollBar(hwnd_, SB_VERT, FALSE);
    if (HDC dc = GetDC(hwnd_)) {
      // A fresh device context holds the system's default font, so the note's own font is selected
      // before measuring, and the former one put back before release.
      const HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc, &metrics);
      SelectObject(dc, before);
      ReleaseDC(hwnd_, dc);
      RECT text{};
      SendMessageW(hwnd_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
      const LRESULT lines = SendMessageW(hwnd_, EM_GETLINECOUNT, 0, 0);
      // The line count includes wrapped lines. With 10 lines of 16 pixels, 160 exceeds a text area
      // 150 high and the bar returns; at 160 or more it stays hidden.
      if (metrics.tmHeight > 0 && lines * metrics.tmHeight > text.bottom - text.top) ShowScrollBar(hwnd_, SB_VERT, TRUE);
    }
  }
}

Memo::~Memo() {
  if (hwnd_) RemoveWindowSubclass(hwnd_, Subclass, 1);
}

LRESULT CALLBACK Memo::Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_GETDLGCODE:
      // The arrows and typed letters stay here (they move the caret and
      // find nothing to change); Tab, Return and Escape go to the window,
      // and entering does not select the whole note.
      return DefSubclassProc(hwnd, message, wparam, lparam) & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE | DLGC_HASSETSEL);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      // Focus alone repaints no frame; this brings on a WM_NCPAINT, which draws the highlight or
      // leaves it out.
      RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
      return result;
    }
    case WM_NCPAINT: {
      // The default painting comes first, since it would otherwise cover the highlight.
      const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      if (GetFocus() == hwnd) {
        // Over the sunken edge.
        if (HDC dc = GetWindowDC(hwnd)) {
          RECT frame{};
          GetWindowRect(hwnd, &frame);
          // A window's device context starts at the window's own corner, so the screen rectangle
          // is moved to 0,0.
          OffsetRect(&frame, -frame.left, -frame.top);
          // Each pass draws a ring one pixel thick and steps inward; an edge of 2 gives two nested
          // rings.
          for (int i = 0; i < std::max(1, GetSystemMetrics(SM_CXEDGE)); ++i) {
            FrameRect(dc, &frame, GetSysColorBrush(COLOR_HIGHLIGHT));
            InflateRect(&frame, -1, -1);
          }
          ReleaseDC(hwnd, dc);
        }
      }
      return result;
    }
    default:
      return DefSubclassProc(hwnd, message, wparam, lparam);
  }
}

// Without this a read-only field is painted in the grey of a dialog. The brush belongs to the
// system and is not to be deleted.
HBRUSH Memo::OnColor(HDC dc) {
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  return GetSysColorBrush(COLOR_WINDOW);
}

ComboBox::ComboBox(const CreateArgs& args, std::initializer_list<std::wstring_view> items, int selected) {
  CreateArgs list = args;
  // A combo box's height at creation covers its open list too: a box 20 high asks for 120.
  list.box.h = args.box.h * 6;  // room for the drop-down list
  Create(list, WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
  for (std::wstring_view item : items) {
    SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::wstring(item).c_str()));
  }
  // `selected` counts from 0 in the order of `items`.
  SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

DatePicker::DatePicker(const CreateArgs& args, int hour, int minute, int second)
    : time_of_day_(textlog::EncodeTime(hour, minute, second)) {
  Create(args, DATETIMEPICK_CLASSW, DTS_SHORTDATEFORMAT | WS_TABSTOP);
  // The short date as Japanese Windows writes it, whatever the system's
  // language.
  SendMessageW(hwnd_, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"yyyy/MM/dd"));
}

textlog::DateTime DatePicker::Value() const {
  SYSTEMTIME shown{};
  // With no valid date shown, the result is the time of day alone, with no day added.
  if (SendMessageW(hwnd_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)) != GDT_VALID) return time_of_day_;
  // The control's own hours are ignored, so the held time survives whatever the calendar leaves
  // there.
  return textlog::EncodeDate(shown.wYear, shown.wMonth, shown.wDay) + time_of_day_;
}

void DatePicker::SetDay(textlog::DateTime value) {
  int year = 0, month = 0, day = 0;
  // The day is taken from its text form; a text without three numbers leaves the picker as it was.
  if (std::sscanf(textlog::DateText(value).c_str(), "%d/%d/%d", &year, &month, &day) == 3) SetDay(year, month, day);
}

void DatePicker::SetDay(int year, int month, int day) {
  // The time is a fraction of a day. Adding 0.5 keeps a product just under a whole second from
  // losing it: 23:59:59 gives 86399, which splits into 23, 1439 % 60 = 59, and 59.
  const int seconds = static_cast<int>(time_of_day_ * 86400.0 + 0.5);
  SYSTEMTIME at{};
  at.wYear = static_cast<WORD>(year);
  at.wMonth = static_cast<WORD>(month);
  at.wDay = static_cast<WORD>(day);
  at.wHour = static_cast<WORD>(seconds / 3600);
  at.wMinute = static_cast<WORD>(seconds / 60 % 60);
  at.wSecond = static_cast<WORD>(seconds % 60);
  SendMessageW(hwnd_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&at));
}

void DatePicker::PickForTesting(int year, int month, int day) {
  // The control's own time of day is whatever the calendar leaves: midnight.
  SYSTEMTIME at{};
  at.wYear = static_cast<WORD>(year);
  at.wMonth = static_cast<WORD>(month);
  at.wDay = static_cast<WORD>(day);
  SendMessageW(hwnd_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&at));
}

ProgressBar::ProgressBar(const CreateArgs& args, bool known_total) {
  Create(args, PROGRESS_CLASSW, known_total ? 0 : PBS_MARQUEE);
  SendMessageW(hwnd_, PBM_SETRANGE32, 0, 1000);
  // The marquee needs both its style, set at creation, and this message, which starts it with a
  // step every 30 milliseconds.
  if (!known_total) SendMessageW(hwnd_, PBM_SETMARQUEE, TRUE, 30);
}

Panel::Panel(const CreateArgs& args, bool border) {
  // The class must exist before Create uses it; later panels find it registered already.
  // WS_EX_CONTROLPARENT lets Tab reach the controls inside.
  RegisterWindowClass(kPanelClass, Procedure);
  Create(args, kPanelClass, border ? WS_BORDER : 0, WS_EX_CONTROLPARENT);
}

LRESULT CALLBACK Panel::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (Control::Reflect(message, wparam, lparam, &result)) return result;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace win
