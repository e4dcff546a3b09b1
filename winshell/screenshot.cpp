// Shows one page of the window, as a fresh start shows it, for
// scripts/windows.sh to photograph:
//   screenshot\pokunari.exe PAGE RECT-FILE
// PAGE is 1 to 4, or "progress" for the progress dialog over page 1. Once
// everything is painted, the window's rectangle on the screen goes to
// RECT-FILE as "WIDTHxHEIGHT+X+Y"; the program then waits to be ended.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "winshell/OperationProgress.h"
#include "winshell/Unit1.h"

namespace {

void Pump(DWORD ms) {
  const DWORD until = GetTickCount() + ms;
  while (static_cast<LONG>(until - GetTickCount()) > 0) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
}

void WriteRect(HWND window, const wchar_t* path) {
  RECT at{};
  GetWindowRect(window, &at);
  if (FILE* out = _wfopen(path, L"wb")) {
    std::fprintf(out, "%ldx%ld+%ld+%ld\n", at.right - at.left, at.bottom - at.top, at.left, at.top);
    std::fclose(out);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3) return 2;
  const std::wstring page = argv[1];
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_DATE_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  // A settings file nowhere: the default texts.
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, temp);
  TForm1 form(std::wstring(temp) + L"pokunari-screenshot-none\\pokunari_1.txt");
  form.Show(SW_SHOWNORMAL);
  if (page == L"2") form.Click(pokunari::kByCountPageButton);
  if (page == L"3") form.Click(pokunari::kMergePageButton);
  if (page == L"4") form.Click(pokunari::kRenamePageButton);
  SetFocus(nullptr);
  Pump(1500);
  if (page == L"progress") {
    OperationProgress progress(form.hwnd(), form.font(), L"条件分割");
    progress.ShowDialog(true);
    progress.Continue(420, 1000);
    Pump(1500);
    WriteRect(progress.dialog(), argv[2]);
    Pump(60000);
    return 0;
  }
  WriteRect(form.hwnd(), argv[2]);
  Pump(60000);
  return 0;
}
