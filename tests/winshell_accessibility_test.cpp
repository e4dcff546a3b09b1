// The Windows window as a screen reader hears it, under Wine: every control
// that takes input named, each label right before its field, the shown
// page's button pushed and bold.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <memory>
#include <string>

#include "files/windows_text.h"
#include "tests/test_support.h"
#include "window/accessible_names.h"
#include "window/layout.h"
#include "winshell/Dialogs.h"
#include "winshell/Unit1.h"

namespace {

using K = pokunari::ControlKind;
using namespace pokunari::control_names;
using textlog::Wide;

HWND ControlOf(const TForm1& form, K kind, int number) {
  const std::size_t n = static_cast<std::size_t>(number);
  switch (kind) {
    case K::kButton: return form.Button[n]->hwnd();
    case K::kCheckBox: return form.CheckBox[n]->hwnd();
    case K::kLabel: return form.Label[n]->hwnd();
    case K::kEdit:
    case K::kPathEdit: return form.Edit[n]->hwnd();
    case K::kComboBox: return form.ComboBox1->hwnd();
    case K::kDatePicker:
      return (number == kPeriodStartPicker ? form.DateTimePicker1 : form.DateTimePicker2)->hwnd();
    default: return nullptr;
  }
}

// What Windows' own accessibility (oleacc) calls a control.
std::wstring AccName(HWND control) {
  IAccessible* accessible = nullptr;
  const HRESULT got =
      AccessibleObjectFromWindow(control, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&accessible));
  if (FAILED(got)) return L"(no accessible object)";
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  std::wstring result;
  if (SUCCEEDED(accessible->get_accName(self, &name)) && name) result.assign(name, SysStringLen(name));
  SysFreeString(name);
  accessible->Release();
  return result;
}

std::wstring TextOf(HWND control) {
  wchar_t text[512] = {};
  GetWindowTextW(control, text, 512);
  return text;
}

class WindowNames : public testing::Test {
 protected:
  void SetUp() override { com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override {
    form_.reset();
    if (SUCCEEDED(com_)) CoUninitialize();
  }
  TForm1& Form() {
    form_ = std::make_unique<TForm1>(Wide(dir_ / "pokunari_1.txt"));
    form_->Show(SW_SHOWNORMAL);
    return *form_;
  }

  testing_support::TempDir dir_;
  HRESULT com_ = E_FAIL;
  std::unique_ptr<TForm1> form_;
};

// Every control that takes input is named as the shared names say. A
// button or a check box by its text, as oleacc says; a field with a label by
// the label right before it (its previous window in the Tab order), as
// oleacc says too; every field also by the annotation, which oleacc says on
// Windows (Wine does not take annotations: there the name given is checked).
TEST_F(WindowNames, EveryInputControlIsNamed) {
  TForm1& form = Form();
  const bool annotated = form.accessibility().annotated() > 0;
  int labelled = 0;
  for (const pokunari::ControlSpec& c : pokunari::Layout()) {
    if (!pokunari::TakesInput(c.kind)) continue;
    const HWND control = ControlOf(form, c.kind, c.number);
    ASSERT_TRUE(control);
    const pokunari::AccessibleName want = pokunari::AccessibleNameOf(c.kind, c.number);
    const std::wstring name = Wide(want.name);
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + "/" + std::to_string(c.number) + " " + want.name);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(form.accessibility().NameOf(control), name);
    if (c.kind == K::kButton || c.kind == K::kCheckBox) {
      // A 参照 told from its twin by its annotation; Wine says its text.
      EXPECT_EQ(AccName(control), annotated ? name : Wide(c.caption));
    } else if (want.named_by && want.named_by->kind == K::kLabel) {
      ++labelled;
      const HWND label = ControlOf(form, K::kLabel, want.named_by->number);
      EXPECT_EQ(GetWindow(control, GW_HWNDPREV), label);
      EXPECT_EQ(TextOf(label), Wide(want.named_by->caption));
      // "HN（置換前）" where annotations are taken, the label's "HN" else.
      EXPECT_EQ(AccName(control), annotated ? name : TextOf(label));
    } else if (annotated) {
      EXPECT_EQ(AccName(control), name);
    }
  }
  EXPECT_EQ(labelled, 5);
}

// The shown page's button is pushed and bold, the others neither.
TEST_F(WindowNames, TheShownPagesButtonStandsOut) {
  TForm1& form = Form();
  const auto weight = [](HWND button) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfWeight;
  };
  for (int page : {kSplitPage, kMergePage, kByCountPage}) {
    if (page != kSplitPage) form.Button[page]->Click();
    for (int i = 1; i <= pokunari::kPanels; ++i) {
      const HWND button = form.Button[i]->hwnd();
      EXPECT_EQ((SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0, i == page) << page << " " << i;
      EXPECT_EQ(weight(button) >= FW_BOLD, i == page) << page << " " << i;
    }
  }
  // The other buttons keep the window's font.
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(form.Button[kSplitPageButton]->hwnd(), WM_GETFONT, 0, 0)), form.font());
}

// Handles what waits in the queue, as the program's message loop does.
void Pump(HWND form) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (IsDialogMessageW(form, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Presses Tab (Shift+Tab with `back`) on the focused control, as the
// keyboard would, through the window's message loop.
void PressTab(HWND form, bool back) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = back ? 0x80 : 0;
  SetKeyboardState(keys);
  const HWND focus = GetFocus();
  PostMessageW(focus, WM_KEYDOWN, VK_TAB, 1);
  PostMessageW(focus, WM_KEYUP, VK_TAB, static_cast<LPARAM>(0xC0000001));
  Pump(form);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

// The count 試合数をチェック writes is announced, the focus staying on the
// button (Wine has no UI Automation notification to take it).
TEST_F(WindowNames, TheCountIsAnnounced) {
  testing_support::WriteFile(dir_ / "mjscore.txt", testing_support::Crlf(testing_support::RankingGames(15)));
  TForm1& form = Form();
  SetForegroundWindow(form.hwnd());
  form.Button[kByCountPageButton]->Click();
  form.Edit[kByCountLogEdit]->SetText(Wide(dir_ / "mjscore.txt"));
  const HWND count = form.Button[kCountGamesButton]->hwnd();
  SetFocus(count);
  PostMessageW(count, WM_KEYDOWN, VK_SPACE, 1);
  PostMessageW(count, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001));
  Pump(form.hwnd());
  EXPECT_EQ(form.Edit[kGameCountEdit]->Text(), L"15");
  EXPECT_EQ(form.accessibility().announced(), L"試合数 15");
  EXPECT_EQ(GetFocus(), count);
  std::printf("the announcement was %s\n", form.accessibility().announcement_taken() ? "taken" : "not taken");
}

// A message box is wide enough for its whole title, its OK in the middle,
// and opens at the middle of the window.
TEST_F(WindowNames, MessageBoxesShowTheirTitleOverTheWindow) {
  TForm1& form = Form();
  RECT box{}, ok{};
  bool found = false;
  std::thread answer([&] {
    for (int i = 0; i < 100 && !found; ++i) {
      const HWND shown = FindWindowW(L"#32770", MessageBoxes::Title().c_str());
      if (shown && IsWindowVisible(shown)) {
        Sleep(300);  // laid out and shown
        GetWindowRect(shown, &box);
        GetWindowRect(GetDlgItem(shown, IDOK), &ok);
        found = true;
        PostMessageW(shown, WM_COMMAND, IDOK, 0);
      }
      Sleep(100);
    }
  });
  MessageBoxes::Info(form.hwnd(), L"ソート終了");
  answer.join();
  ASSERT_TRUE(found);
  RECT window{};
  GetWindowRect(form.hwnd(), &window);
  EXPECT_NEAR((box.left + box.right) / 2, (window.left + window.right) / 2, 2);
  EXPECT_NEAR((box.top + box.bottom) / 2, (window.top + window.bottom) / 2, 2);
  EXPECT_NEAR((ok.left + ok.right) / 2, (box.left + box.right) / 2, 8);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
  SelectObject(dc, font);
  SIZE title{};
  const std::wstring text = MessageBoxes::Title();
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &title);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  EXPECT_GE(box.right - box.left, title.cx + 2 * metrics.iCaptionWidth + GetSystemMetrics(SM_CXSMICON));
}

// Every note shows all its lines at the scale the window is drawn at (run
// again at each scale by EveryNoteShowsWholeAtEveryScale, which sets it in
// POKUNARI_TEST_DPI).
TEST_F(WindowNames, EveryNoteShowsWhole) {
  TForm1& form = Form();
  const char* const scale = std::getenv("POKUNARI_TEST_DPI");
  for (int memo = 1; memo <= pokunari::kMemos; ++memo) {
    const HWND note = form.Memo[memo]->hwnd();
    HDC dc = GetDC(note);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(note, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(note, dc);
    RECT text{};
    SendMessageW(note, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    const LRESULT lines = SendMessageW(note, EM_GETLINECOUNT, 0, 0);
    const bool fits = lines * metrics.tmHeight <= text.bottom - text.top;
    std::printf("note %d at %d dpi: %d lines of %d pixels in %d, %s\n", memo, dpi, static_cast<int>(lines),
                static_cast<int>(metrics.tmHeight), static_cast<int>(text.bottom - text.top), fits ? "whole" : "cut");
    EXPECT_TRUE(fits) << memo;
    if (scale) {
      EXPECT_EQ(dpi, std::atoi(scale));
    }
  }
}

// The scale Wine draws at is its LogPixels, which a program reads as it
// starts: EveryNoteShowsWhole runs again in a program of its own at 96, 144
// and 192 dots per inch, and the setting is put back as it was.
TEST_F(WindowNames, EveryNoteShowsWholeAtEveryScale) {
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) GTEST_SKIP() << "sets the scale only under Wine";
  if (std::getenv("POKUNARI_TEST_DPI")) GTEST_SKIP() << "runs at one scale";
  HKEY desktop = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &desktop),
            ERROR_SUCCESS);
  DWORD before = 0, size = sizeof before;
  const bool had =
      RegQueryValueExW(desktop, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&before), &size) == ERROR_SUCCESS;
  struct PutBack {
    HKEY key;
    bool had;
    DWORD value;
    ~PutBack() {
      if (had) RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
      else RegDeleteValueW(key, L"LogPixels");
      RegCloseKey(key);
      SetEnvironmentVariableW(L"POKUNARI_TEST_DPI", nullptr);
    }
  } put_back{desktop, had, before};
  wchar_t self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  for (DWORD dpi : {96u, 144u, 192u}) {
    ASSERT_EQ(RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi),
              ERROR_SUCCESS);
    SetEnvironmentVariableW(L"POKUNARI_TEST_DPI", std::to_wstring(dpi).c_str());
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=WindowNames.EveryNoteShowsWhole";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u) << dpi << " dpi";
  }
}

// The arrows move the caret of a focused note line by line.
TEST_F(WindowNames, TheNotesCaretMovesLineByLine) {
  TForm1& form = Form();
  SetForegroundWindow(form.hwnd());
  form.Button[kMergePageButton]->Click();
  const HWND note = form.Memo[kMergeNoteMemo]->hwnd();
  SetFocus(note);
  Pump(form.hwnd());
  const auto line = [&] { return SendMessageW(note, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0); };
  EXPECT_EQ(line(), 0);
  for (int i = 0; i < 3; ++i) {
    PostMessageW(note, WM_KEYDOWN, VK_DOWN, 1);
    PostMessageW(note, WM_KEYUP, VK_DOWN, static_cast<LPARAM>(0xC0000001));
  }
  Pump(form.hwnd());
  EXPECT_EQ(line(), 3);
  EXPECT_EQ(GetFocus(), note);
}

// Tab and Shift+Tab go round every page and come back to its button,
// through the notes of pages 2 to 4, which keep neither (read-only text);
// on the way, focus rests only on what is shown, and once on each control.
TEST_F(WindowNames, TabGoesRoundEveryPageWithNoTrap) {
  TForm1& form = Form();
  SetForegroundWindow(form.hwnd());
  const int notes[] = {0, 0, kSizeTableMemo, kMergeNoteMemo, kRenameNoteMemo};
  for (int page = 1; page <= pokunari::kPanels; ++page) {
    for (bool back : {false, true}) {
      SCOPED_TRACE("page " + std::to_string(page) + (back ? " Shift+Tab" : " Tab"));
      // Focus goes to the shown page's button, however it was shown.
      SetFocus(form.Edit[kOldNameEdit]->hwnd());
      form.Button[page]->Click();
      Pump(form.hwnd());
      const HWND button = form.Button[page]->hwnd();
      ASSERT_EQ(GetFocus(), button);
      std::map<HWND, int> visits;
      bool round = false;
      for (int step = 0; step < 80 && !round; ++step) {
        PressTab(form.hwnd(), back);
        const HWND focus = GetFocus();
        ASSERT_TRUE(focus && IsWindowVisible(focus)) << step;
        ASSERT_LE(++visits[focus], 1) << "focus stays on " << form.accessibility().NameOf(focus);
        round = focus == button;
      }
      EXPECT_TRUE(round);
      if (notes[page]) {
        EXPECT_EQ(visits[form.Memo[notes[page]]->hwnd()], 1);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_DATE_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
