#include "winshell/Unit1.h"

#include <shlobj.h>

#include <algorithm>
#include <cmath>

#include "files/failure.h"
#include "files/windows_text.h"
#include "operations/settings.h"
#include "textlog/date_time.h"
#include "window/layout.h"
#include "winshell/DefaultPaths.h"
#include "winshell/OperationProgress.h"

namespace {

using textlog::Narrow;
using textlog::Wide;
using win::CreateArgs;

constexpr const wchar_t* kFormClass = L"TForm1";

std::wstring Lines(std::span<const char* const> lines) {
  std::wstring text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? L"\r\n" : L"") + Wide(lines[i]);
  return text;
}

// A group box lies below every control on its page, so that it frames them
// and never paints over them.
win::GroupBox* Framed(win::GroupBox* group) {
  SetWindowPos(group->hwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return group;
}

bool CanWriteIn(const std::wstring& folder) {
  const std::wstring probe = folder + L"\\pokunari_1.txt." + std::to_wstring(GetCurrentProcessId()) + L".probe";
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace

// The window's side of the pages: message boxes (owned by the progress
// dialog while an operation runs) and the progress of a long operation.
class TForm1::FrontEnd : public pokunari::FrontEnd {
 public:
  explicit FrontEnd(TForm1& form) : form_(form) {}
  void Tell(const std::string& text) override {
    MessageBoxes::Info(form_.running_ ? form_.running_->Owner() : form_.hwnd_, Wide(text));
  }
  void Fail(const std::string& text) override { MessageBoxes::Error(form_.hwnd_, Wide(text)); }
  bool List(const std::vector<std::string>& lines, const std::string& offer) override {
    std::vector<std::wstring> wide;
    wide.reserve(lines.size());
    for (const std::string& line : lines) wide.push_back(Wide(line));
    return ListBoxes::Show(form_.running_ ? form_.running_->Owner() : form_.hwnd_, wide, Wide(offer));
  }
  bool ChooseOutput(const std::string& proposed, std::string* chosen) override {
    // A dialog of its own: the page's dialogs keep what they proposed.
    OpenDialog dialog;
    dialog.FileName = Wide(proposed);
    if (!dialog.Execute(form_.hwnd_, OpenDialog::Purpose::kSave)) return false;
    *chosen = Narrow(dialog.FileName);
    return true;
  }
  void Announce(const std::string& text) override {
    const HWND focus = GetFocus();
    form_.accessibility_.Announce(focus && IsChild(form_.hwnd_, focus) ? focus : form_.hwnd_, Wide(text));
  }
  std::unique_ptr<pokunari::Progress> Busy(const std::string& name) override;

 private:
  TForm1& form_;
};

// A busy cursor and the progress dialog for as long as an operation runs;
// what comes for the window meanwhile is dropped while the operation still
// counts as running.
class TForm1::Busy : public pokunari::Progress {
 public:
  Busy(TForm1& form, const std::wstring& name)
      : form_(form),
        before_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))),
        progress_(std::make_unique<OperationProgress>(form.hwnd_, form.font_, name)) {
    form_.running_ = progress_.get();
  }
  ~Busy() override {
    progress_.reset();
    form_.running_ = nullptr;
    SetCursor(before_);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  bool Continue(std::uint64_t done, std::uint64_t total) override { return progress_->Continue(done, total); }

 private:
  TForm1& form_;
  HCURSOR before_;
  std::unique_ptr<OperationProgress> progress_;
};

std::unique_ptr<pokunari::Progress> TForm1::FrontEnd::Busy(const std::string& name) {
  return std::make_unique<TForm1::Busy>(form_, Wide(name));
}

TForm1::TForm1(std::wstring settings_file) : front_end_(std::make_unique<FrontEnd>(*this)) {
  pages_ = std::make_unique<pokunari::Pages>(*front_end_, Narrow(settings_file.empty() ? DefaultSettingsFile() : settings_file));
  win::RegisterWindowClass(kFormClass, Procedure, LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)));

  // ＭＳ Ｐゴシック at 12 pixels in the Shift-JIS character set (without it,
  // the system's nearest Japanese font).
  font_ = CreateFontW(-win::Scale(12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"ＭＳ Ｐゴシック");

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT frame{0, 0, win::Scale(pokunari::kFormWidth), win::Scale(pokunari::kFormHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_CONTROLPARENT);
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, Wide(pokunari::kWindowTitle).c_str(), style,
                          win::Scale(pokunari::kFormLeft), win::Scale(pokunari::kFormTop), frame.right - frame.left,
                          frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) throw textlog::Failure("ウィンドウを作成できません");

  Build();
  accessibility_.NameControls(*this);
  // The client's log and the desktop in the path fields.
  defaults_ = DefaultPathsHere();
  WriteForm(pokunari::DefaultForm(defaults_.log, defaults_.output));

  for (const pokunari::ButtonAction& action : pokunari::ButtonActions()) {
    Button[static_cast<std::size_t>(action.button)]->onClick = [this, button = action.button] { Click(button); };
  }

  ShowPage(pokunari::kSplitPage);
  FormCreate();
}

TForm1::~TForm1() {
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (font_) DeleteObject(font_);
}

void TForm1::Build() {
  using K = pokunari::ControlKind;
  const pokunari::Form defaults = pokunari::DefaultForm("", "");
  // Each group box's top left corner on its page: its controls' places are
  // counted from there.
  std::array<POINT, pokunari::kGroupBoxes + 1> origin{};
  for (const pokunari::ControlSpec& c : pokunari::Layout()) {
    const std::size_t n = static_cast<std::size_t>(c.number);
    const HWND parent = c.page == 0 ? hwnd_ : Panel[static_cast<std::size_t>(c.page)]->hwnd();
    const POINT at = c.group == 0 ? POINT{0, 0} : origin[static_cast<std::size_t>(c.group)];
    const std::wstring caption = Wide(c.caption);
    const CreateArgs args{parent, {at.x + c.box.x, at.y + c.box.y, c.box.w, c.box.h}, caption, font_, c.enabled};
    switch (c.kind) {
      case K::kPanel:
        Panel[n] = Make<win::Panel>(args, n != pokunari::kRenamePage);  // the last page alone has no frame
        break;
      case K::kButton:
        Button[n] = Make<win::Button>(args);
        break;
      case K::kCheckBox:
        CheckBox[n] = Make<win::CheckBox>(args);
        break;
      case K::kGroupBox:
        GroupBox[n] = Make<win::GroupBox>(args);
        origin[n] = {args.box.x, args.box.y};
        break;
      case K::kLabel:
        Label[n] = Make<win::Label>(args);
        break;
      case K::kEdit:
      case K::kPathEdit:
        Edit[n] = Make<win::Edit>(args, c.kind == K::kPathEdit);
        break;
      case K::kMemo: {
        const std::wstring note = Lines(pokunari::Note(c.number));
        Memo[n] = Make<win::Memo>(CreateArgs{args.parent, args.box, note, font_, true}, n == pokunari::kSizeTableMemo);
        break;
      }
      case K::kComboBox:
        ComboBox1 = Make<win::ComboBox>(args, std::initializer_list<std::wstring_view>{L"含まれない", L"含まれる"}, 0);
        break;
      case K::kDatePicker: {
        // Each picker holds its own time of day beside the day it shows.
        const bool start = n == pokunari::kPeriodStartPicker;
        const double value = start ? defaults.DateTimePicker1 : defaults.DateTimePicker2;
        const long long seconds = std::llround((value - std::floor(value)) * 86400);
        auto* picker = Make<win::DatePicker>(args, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                                             static_cast<int>(seconds % 60));
        (start ? DateTimePicker1 : DateTimePicker2) = picker;
        break;
      }
    }
  }
  // A new control goes below those made before it; the group boxes, made
  // before their controls, go below them all, so that they frame them and
  // never paint over them.
  for (win::GroupBox* group : GroupBox) {
    if (group) Framed(group);
  }
}

pokunari::Form TForm1::ReadForm() const {
  pokunari::Form form;
  for (std::size_t n = 1; n < Edit.size(); ++n) form.Edit[n] = Narrow(Edit[n]->Text());
  for (std::size_t n = 1; n < CheckBox.size(); ++n) form.CheckBox[n] = CheckBox[n]->Checked();
  form.DateTimePicker1 = DateTimePicker1->Value();
  form.DateTimePicker2 = DateTimePicker2->Value();
  form.ComboBox1 = ComboBox1->Selected();
  return form;
}

void TForm1::WriteForm(const pokunari::Form& form) {
  // Only what differs: a field keeps its caret and undo.
  for (std::size_t n = 1; n < Edit.size(); ++n) {
    const std::wstring text = Wide(form.Edit[n]);
    if (Edit[n]->Text() != text) Edit[n]->SetText(text);
  }
  for (std::size_t n = 1; n < CheckBox.size(); ++n) CheckBox[n]->SetChecked(form.CheckBox[n]);
  DateTimePicker1->SetDay(form.DateTimePicker1);
  DateTimePicker2->SetDay(form.DateTimePicker2);
  SendMessageW(ComboBox1->hwnd(), CB_SETCURSEL, static_cast<WPARAM>(form.ComboBox1), 0);
}

void TForm1::Press(void (pokunari::Pages::*click)(pokunari::Form&)) {
  pokunari::Form form = ReadForm();
  ((*pages_).*click)(form);
  WriteForm(form);
  if (close_when_done_ && hwnd_) {
    close_when_done_ = false;
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  }
}

std::wstring TForm1::SettingsFileFor(const std::wstring& executable_folder, const std::wstring& appdata_folder) {
  // A folder it may write (a portable copy unpacked anywhere) keeps the file
  // beside the executable; one it may not (Program Files) the user's
  // application data folder.
  const bool beside = appdata_folder.empty() || CanWriteIn(executable_folder);
  return (beside ? executable_folder : appdata_folder + L"\\pokunari") + L"\\" + Wide(pokunari::kSettingsFileName);
}

std::wstring TForm1::DefaultSettingsFile() {
  std::vector<wchar_t> path(32768, L'\0');
  std::wstring executable(path.data(), GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  const std::size_t separator = executable.find_last_of(L"\\/");
  const std::wstring folder = separator == std::wstring::npos ? L"." : executable.substr(0, separator);
  return SettingsFileFor(folder, textlog::KnownFolder(FOLDERID_RoamingAppData));
}

RECT TForm1::PlaceWithin(const RECT& available, SIZE frame, POINT wanted) {
  const pokunari::ScreenPoint at = pokunari::PlaceWithin(available.left, available.top, available.right, available.bottom,
                                                   frame.cx, frame.cy, wanted.x, wanted.y);
  return {at.x, at.y, at.x + frame.cx, at.y + frame.cy};
}

void TForm1::Show(int how) {
  RECT now{};
  GetWindowRect(hwnd_, &now);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    const RECT at = PlaceWithin(monitor.rcWork, {now.right - now.left, now.bottom - now.top},
                                {win::Scale(pokunari::kFormLeft), win::Scale(pokunari::kFormTop)});
    SetWindowPos(hwnd_, nullptr, at.left, at.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(hwnd_, how);
  UpdateWindow(hwnd_);
}

LRESULT CALLBACK TForm1::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* made = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    made->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!form) return DefWindowProcW(hwnd, message, wparam, lparam);
  return form->Handle(message, wparam, lparam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (win::Control::Reflect(message, wparam, lparam, &result)) return result;
  switch (message) {
    case WM_COMMAND:
      // Return on a focused button presses it, as Space does.
      if (LOWORD(wparam) == IDOK && lparam == 0) {
        if (auto* button = dynamic_cast<win::Button*>(win::Control::From(GetFocus()))) button->Click();
      }
      return 0;
    case WM_ACTIVATE:
      // Focus stays with the control that had it while a box or a dialog
      // was in front, as in a dialog.
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) focus_ = focus;
        break;
      }
      if (!focus_ || !IsWindow(focus_) || !IsWindowVisible(focus_) || !IsWindowEnabled(focus_)) {
        focus_ = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
      }
      if (focus_) {
        SetFocus(focus_);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (running_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      // Closed during an operation: it stops as with キャンセル, and the
      // window closes once it has ended.
      if (running_) {
        running_->Stop();
        close_when_done_ = true;
        return 0;
      }
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      if (quit_on_close_) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

void TForm1::FormCreate() { Press(&pokunari::Pages::FormCreate); }

void TForm1::ShowPage(int page) {
  for (int i = 1; i <= pokunari::kPanels; ++i) {
    ShowWindow(Panel[i]->hwnd(), i == page ? SW_SHOW : SW_HIDE);
    // The shown page's button looks pressed, its caption bold.
    accessibility_.MarkPageButton(Button[i]->hwnd(), i == page);
  }
  // Focus on the shown page's button, however the page was chosen: Tab
  // goes on into that page. While the window is not active, it is the
  // control focused once it is.
  const HWND button = Button[page]->hwnd();
  if (GetActiveWindow() == hwnd_) {
    SetFocus(button);
  } else {
    focus_ = button;
  }
}

void TForm1::Choose(const pokunari::Chooser& chooser) {
  OpenDialog& dialog = chooser.dialog == pokunari::kLogsDialog ? OpenDialog1 : OpenDialog2;
  win::Edit* field = Edit[static_cast<std::size_t>(chooser.edit)];
  dialog.FileName =
      Wide(pokunari::ProposedPath(chooser, Narrow(dialog.FileName), Narrow(field->Text()), defaults_.log, defaults_.output));
  const auto purpose =
      chooser.purpose == pokunari::Chooser::Purpose::kSave ? OpenDialog::Purpose::kSave : OpenDialog::Purpose::kOpen;
  if (dialog.Execute(hwnd_, purpose)) field->SetText(dialog.FileName);
}

void TForm1::Click(int button) { pokunari::Click(button, *this); }
