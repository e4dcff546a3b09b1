#include "winshell/Dialogs.h"

#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "files/windows_text.h"
#include "window/pages.h"

namespace {

MessageBoxes::Recorder& CurrentRecorder() {
  static MessageBoxes::Recorder recorder;
  return recorder;
}

struct NextAnswer {
  bool set = false;
  std::optional<std::wstring> answer;
  std::wstring proposed;
  OpenDialog::Purpose purpose = OpenDialog::Purpose::kOpen;
};

NextAnswer& Next() {
  static NextAnswer next;
  return next;
}

// The box being opened on this thread: its owner and title, and the hook
// that catches it as it shows.
struct OpeningBox {
  HWND owner = nullptr;
  const std::wstring* title = nullptr;
  HHOOK hook = nullptr;
};
thread_local OpeningBox opening;

// The button of `box` (a box of this program has one) in its middle.
void CentreButtons(HWND box) {
  RECT inside{};
  GetClientRect(box, &inside);
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t kind[16] = {};
    GetClassNameW(child, kind, 16);
    if (lstrcmpiW(kind, L"Button") != 0) continue;
    RECT button{};
    GetWindowRect(child, &button);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&button), 2);
    SetWindowPos(child, nullptr, (inside.right - (button.right - button.left)) / 2, button.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Widens `box` to show its whole title (a short message makes a box too
// narrow for it, cut to "po…ri"), its button kept in the middle, and puts it
// at the middle of its owner, within the owner's screen.
void FitAndCentre(HWND box, HWND owner, const std::wstring& title) {
  RECT at{};
  GetWindowRect(box, &at);
  int width = at.right - at.left;
  const int height = at.bottom - at.top;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SIZE extent{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    if (HDC dc = GetDC(box)) {
      HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
      const HGDIOBJ before = SelectObject(dc, font);
      GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &extent);
      SelectObject(dc, before);
      DeleteObject(font);
      ReleaseDC(box, dc);
    }
  }
  // The title, the icon and the close button beside it, the frame and room.
  const int needed = extent.cx + GetSystemMetrics(SM_CXSMICON) + 2 * metrics.iCaptionWidth +
                     4 * GetSystemMetrics(SM_CXFIXEDFRAME) + 6 * GetSystemMetrics(SM_CXEDGE);
  const bool widen = width < needed;
  if (widen) width = needed;
  RECT around = at;
  if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &around);
  int x = (around.left + around.right - width) / 2, y = (around.top + around.bottom - height) / 2;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromRect(&around, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
  }
  SetWindowPos(box, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (!widen) return;
  CentreButtons(box);
  // Wine lays the box out once more after it is activated: once more then.
  SetTimer(box, 1, 0, [](HWND later, UINT, UINT_PTR timer, DWORD) {
    KillTimer(later, timer);
    CentreButtons(later);
  });
}

LRESULT CALLBACK CatchBox(int code, WPARAM wparam, LPARAM lparam) {
  const HHOOK hook = opening.hook;
  if (code == HCBT_ACTIVATE && opening.title) {
    const HWND box = reinterpret_cast<HWND>(wparam);
    wchar_t kind[16] = {};
    GetClassNameW(box, kind, 16);
    if (lstrcmpW(kind, L"#32770") == 0) {
      FitAndCentre(box, opening.owner, *opening.title);
      opening.title = nullptr;
    }
  }
  return CallNextHookEx(hook, code, wparam, lparam);
}

void ShowBox(HWND owner, const std::wstring& text, UINT icon, bool error) {
  if (CurrentRecorder()) {
    CurrentRecorder()(text, error);
    return;
  }
  const std::wstring title = MessageBoxes::Title();
  const OpeningBox outer = opening;  // a box opened from within another's
  opening = {owner, &title, SetWindowsHookExW(WH_CBT, CatchBox, nullptr, GetCurrentThreadId())};
  MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | icon);
  if (opening.hook) UnhookWindowsHookEx(opening.hook);
  opening = outer;
}

// The two filters of every dialog: text files first, then everything.
constexpr wchar_t kFilters[] = L"テキスト ファイル (*.txt)\0*.txt\0すべてのファイル (*.*)\0*.*\0";

// Runs the system's dialog once, opened in the folder of `proposed` (when it
// names one that exists) with its file name in the name field.
bool RunDialog(HWND owner, OpenDialog::Purpose purpose, const std::wstring& proposed, std::wstring* chosen,
               DWORD* error) {
  const std::size_t slash = proposed.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? std::wstring() : proposed.substr(0, slash + 1);
  const std::wstring file = slash == std::wstring::npos ? proposed : proposed.substr(slash + 1);
  if (!folder.empty()) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) folder.clear();
  }
  std::vector<wchar_t> name(32768, L'\0');
  file.copy(name.data(), std::min(file.size(), name.size() - 1));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kFilters;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
  BOOL confirmed;
  if (purpose == OpenDialog::Purpose::kSave) {
    // A name typed without an extension gets ".txt".
    dialog.lpstrDefExt = L"txt";
    dialog.Flags |= OFN_OVERWRITEPROMPT;
    confirmed = GetSaveFileNameW(&dialog);
  } else {
    dialog.Flags |= OFN_FILEMUSTEXIST;
    confirmed = GetOpenFileNameW(&dialog);
  }
  *error = confirmed ? 0 : CommDlgExtendedError();
  if (confirmed) *chosen = name.data();
  return confirmed != FALSE;
}

}  // namespace

namespace {

ListBoxes::Answer& CurrentAnswer() {
  static ListBoxes::Answer answer;
  return answer;
}

std::function<void(HWND)>& ShownHook() {
  static std::function<void(HWND)> hook;
  return hook;
}

// The box's template, in memory: its caption, font and controls, in dialog
// units.
class Template {
 public:
  void Dword(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  }
  void Word(WORD value) { words_.push_back(value); }
  void Text(const std::wstring& text) {
    for (wchar_t c : text) words_.push_back(static_cast<WORD>(c));
    words_.push_back(0);
  }
  // A control of a system class (0x80 button, 0x81 edit).
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD system_class, const std::wstring& text) {
    if (words_.size() % 2) words_.push_back(0);  // items start on a DWORD
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    for (short v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
    Word(id);
    Word(0xFFFF);
    Word(system_class);
    Text(text);
    Word(0);  // no creation data
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  std::vector<WORD> words_;
};

struct ListBox {
  std::wstring text;
  bool offer;
};

INT_PTR CALLBACK ListProcedure(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* list = reinterpret_cast<const ListBox*>(lparam);
      const HWND text = GetDlgItem(box, ListBoxes::kText);
      // One fill of the whole text: thousands of lines show at once.
      SendMessageW(text, EM_SETLIMITTEXT, 0, 0);
      SetWindowTextW(text, list->text.c_str());
      const HWND first = GetDlgItem(box, list->offer ? ListBoxes::kOffer : ListBoxes::kClose);
      SetFocus(first);
      // The end (the verdict) in view.
      const LRESULT length = GetWindowTextLengthW(text);
      SendMessageW(text, EM_SETSEL, static_cast<WPARAM>(length), length);
      SendMessageW(text, EM_SCROLLCARET, 0, 0);
      if (ShownHook()) ShownHook()(box);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      // Return without an offered button closes the box.
      if (id == ListBoxes::kOffer || id == ListBoxes::kClose) {
        EndDialog(box, id == ListBoxes::kOffer && GetDlgItem(box, ListBoxes::kOffer) ? 1 : 0);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

bool ListBoxes::Show(HWND owner, const std::vector<std::wstring>& lines, const std::wstring& offer) {
  if (CurrentAnswer()) return CurrentAnswer()(lines, offer);
  ListBox list{{}, !offer.empty()};
  std::size_t size = 0;
  for (const std::wstring& line : lines) size += line.size() + 2;
  list.text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) list.text += L"\r\n";
    list.text += lines[i];
  }
  Template t;
  t.Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.Dword(0);
  t.Word(list.offer ? 3 : 2);
  for (short v : {0, 0, 320, 200}) t.Word(static_cast<WORD>(v));
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(MessageBoxes::Title());
  t.Word(9);
  t.Text(L"MS UI Gothic");
  t.Item(WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
         7, 7, 306, 164, kText, 0x81, L"");
  if (list.offer) t.Item(WS_TABSTOP | BS_DEFPUSHBUTTON, 150, 178, 90, 15, kOffer, 0x80, offer);
  t.Item(WS_TABSTOP | (list.offer ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON), 246, 178, 67, 15, kClose, 0x80,
         textlog::Wide(pokunari::kCloseList));
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), owner, ListProcedure,
                                 reinterpret_cast<LPARAM>(&list)) == 1;
}

void ListBoxes::SetAnswer(Answer answer) { CurrentAnswer() = std::move(answer); }

void ListBoxes::OnShownForTesting(std::function<void(HWND box)> look) { ShownHook() = std::move(look); }

void MessageBoxes::Info(HWND owner, const std::wstring& text) { ShowBox(owner, text, 0, false); }

void MessageBoxes::Error(HWND owner, const std::wstring& text) { ShowBox(owner, text, MB_ICONERROR, true); }

std::wstring MessageBoxes::Title() {
  std::vector<wchar_t> path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring name(path.data(), length);
  name.erase(0, name.find_last_of(L"\\/:") + 1);
  const std::size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name;
}

void MessageBoxes::SetRecorder(Recorder recorder) { CurrentRecorder() = std::move(recorder); }

bool OpenDialog::Execute(HWND owner, Purpose purpose) {
  NextAnswer& next = Next();
  next.proposed = FileName;
  next.purpose = purpose;
  if (next.set) {
    next.set = false;
    if (!next.answer) return false;
    FileName = *next.answer;
    return true;
  }
  std::wstring chosen;
  DWORD error = 0;
  if (RunDialog(owner, purpose, FileName, &chosen, &error) ||
      // A proposed name the dialog refuses (a folder that is gone, a name
      // it cannot take): open it once more without one.
      (error == FNERR_INVALIDFILENAME && RunDialog(owner, purpose, std::wstring(), &chosen, &error))) {
    FileName = chosen;
    return true;
  }
  return false;
}

void OpenDialog::SetNextAnswer(std::optional<std::wstring> answer) {
  Next().set = true;
  Next().answer = std::move(answer);
}

std::wstring OpenDialog::LastProposed() { return Next().proposed; }

OpenDialog::Purpose OpenDialog::LastPurpose() { return Next().purpose; }
