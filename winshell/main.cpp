// pokunari's window on Windows.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "files/failure.h"
#include "files/windows_text.h"
#include "winshell/Dialogs.h"
#include "winshell/Unit1.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_DATE_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  // The file dialogs want COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int code = 0;
  try {
    TForm1 form;
    form.QuitOnClose();
    form.Show(show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      // Tab, arrows and Return move between and press the controls.
      if (form.hwnd() && IsDialogMessageW(form.hwnd(), &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    code = static_cast<int>(message.wParam);
  } catch (const textlog::Failure& failure) {
    MessageBoxes::Error(nullptr, textlog::Wide(failure.Shown()));
    code = 1;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
