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

void ShowBox(HWND owner, const std::wstring& text, UINT icon, bool error) {
  if (CurrentRecorder()) {
    CurrentRecorder()(text, error);
    return;
  }
  MessageBoxW(owner, text.c_str(), MessageBoxes::Title().c_str(), MB_OK | icon);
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
