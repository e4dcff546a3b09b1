#include "winshell/Dialogs.h"

#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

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
