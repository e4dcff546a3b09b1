// The Windows window, under Wine with a display: pages, captions, file
// choosers, the settings file and every button's operation, driven through
// the controls (BM_CLICK, WM_SETTEXT) with message boxes and dialogs
// answered by the test.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "files/failure.h"
#include "files/file_system.h"
#include "files/text_window.h"
#include "files/windows_text.h"
#include "tests/test_support.h"
#include "textlog/date_time.h"
#include "winshell/DefaultPaths.h"
#include "winshell/Dialogs.h"
#include "winshell/OperationProgress.h"
#include "winshell/Unit1.h"

using testing_support::Crlf;
using testing_support::OutOfOrderGames;
using testing_support::Exists;
using testing_support::ListFolder;
using testing_support::MakeFolder;
using testing_support::RankingGames;
using testing_support::ReadFile;
using testing_support::ShortGame;
using testing_support::Sj;
using testing_support::TempDir;
using testing_support::WriteFile;
using textlog::Narrow;
using textlog::Wide;
using Texts = std::vector<std::wstring>;
using namespace pokunari::control_names;

namespace {

std::wstring Today() { return Wide(textlog::DateText(textlog::Now())); }
std::wstring At(textlog::DateTime value) { return Wide(textlog::DateText(value) + " " + textlog::TimeText(value)); }

// 東風荘's ラン卓（普）, the table kind of RankingGames and of the games
// here.
constexpr int kRankingTableCheckBox = kFirstTableKindCheckBox + 2;


// Handles what waits in the queue, as the program's message loop does.
void Pump(HWND form) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (IsDialogMessageW(form, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Two spellings of a path, separators and case aside.
bool SamePath(std::wstring a, std::wstring b) {
  for (std::wstring* path : {&a, &b}) {
    std::replace(path->begin(), path->end(), L'/', L'\\');
    path->erase(std::unique(path->begin(), path->end(), [](wchar_t x, wchar_t y) { return x == L'\\' && y == L'\\'; }),
                path->end());
  }
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool Shown(const win::Control* control) { return IsWindowVisible(control->hwnd()) != FALSE; }

LONG_PTR Style(const win::Control* control) { return GetWindowLongPtrW(control->hwnd(), GWL_STYLE); }

class Window : public testing::Test {
 protected:
  void SetUp() override {
    MessageBoxes::SetRecorder([this](const std::wstring& text, bool error) {
      shown.push_back((error ? L"error: " : L"") + text);
    });
    // A list goes into `shown` after "list:" (or "list offering <caption>:").
    ListBoxes::SetAnswer([this](const std::vector<std::wstring>& lines, const std::wstring& offer) {
      shown.push_back(offer.empty() ? L"list:" : L"list offering " + offer + L":");
      shown.insert(shown.end(), lines.begin(), lines.end());
      return false;
    });
  }
  void TearDown() override {
    ListBoxes::SetAnswer({});
    ListBoxes::OnShownForTesting({});
    MessageBoxes::SetRecorder({});
    OperationProgress::StopAtReportForTesting(std::nullopt);
    OperationProgress::OnReportForTesting({});
    textlog::TextWindow::SetChunkForTesting(0);
  }

  std::string Path(const char* name) const { return dir / name; }
  std::wstring WPath(const char* name) const { return Wide(Path(name)); }
  std::wstring SettingsFile() const { return WPath("pokunari_1.txt"); }

  // A window as the program shows it, with its settings file in the test's
  // folder.
  std::unique_ptr<TForm1> NewForm() {
    auto form = std::make_unique<TForm1>(SettingsFile());
    form->Show(SW_SHOWNORMAL);
    Pump(form->hwnd());
    return form;
  }

  // Goes to the button's page and presses it, as a user would.
  static void Press(TForm1& form, int button) {
    for (int page = 1; page <= pokunari::kPanels; ++page) {
      if (IsChild(form.Panel[page]->hwnd(), form.Button[button]->hwnd()) && !Shown(form.Panel[page])) {
        form.Button[page]->Click();
      }
    }
    form.Button[button]->Click();
    Pump(form.hwnd());
  }
  static void Type(win::Control* field, const std::wstring& text) { field->SetText(text); }

  TempDir dir;
  Texts shown;
};

// The order check's 10,000 reports and its verdict in the real box, one
// line each, the verdict last and in view; 並べ替えて保存 opens the save
// dialog at the log's name with "_sorted", and the sorted log passes.
TEST_F(Window, OrderCheckListsReportsInOneBox) {
  WriteFile(Path("mjscore.txt"), Crlf(OutOfOrderGames(20000)));
  auto form = NewForm();
  Type(form->Edit[kMergeLog1Edit], WPath("mjscore.txt"));
  ListBoxes::SetAnswer({});
  std::wstring text, offer_caption, close_caption;
  DWORD_PTR selection_end = 0;
  LONG_PTR style = 0;
  // Looks at the box, then presses the button `press`.
  auto look = [&](int press) {
    return [&, press](HWND box) {
      const HWND edit = GetDlgItem(box, ListBoxes::kText);
      std::vector<wchar_t> buffer(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1);
      GetWindowTextW(edit, buffer.data(), static_cast<int>(buffer.size()));
      text = buffer.data();
      DWORD from = 0, to = 0;
      SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
      selection_end = to;
      style = GetWindowLongPtrW(edit, GWL_STYLE);
      wchar_t caption[64] = L"";
      offer_caption.clear();
      if (HWND offer = GetDlgItem(box, ListBoxes::kOffer)) {
        GetWindowTextW(offer, caption, 64);
        offer_caption = caption;
      }
      GetWindowTextW(GetDlgItem(box, ListBoxes::kClose), caption, 64);
      close_caption = caption;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, press)));
    };
  };
  ListBoxes::OnShownForTesting(look(ListBoxes::kOffer));
  OpenDialog::SetNextAnswer(WPath("sorted.txt"));
  Press(*form, kCheckOrder1Button);
  std::vector<std::wstring> lines;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(L"\r\n", at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::wstring::npos) break;
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 10001u);
  EXPECT_EQ(lines.front(), L"正規順にならんでません。2016/01/01 09:00:00の日時があやしいです。");
  EXPECT_EQ(lines.back(), L"だめっぽい");
  EXPECT_EQ(selection_end, text.size());  // the end in view
  EXPECT_TRUE(style & ES_READONLY);
  EXPECT_TRUE(style & WS_VSCROLL);
  EXPECT_EQ(offer_caption, L"並べ替えて保存");
  EXPECT_EQ(close_caption, L"閉じる");
  EXPECT_TRUE(SamePath(OpenDialog::LastProposed(), WPath("mjscore_sorted.txt")));
  EXPECT_TRUE(OpenDialog::LastPurpose() == OpenDialog::Purpose::kSave);
  EXPECT_EQ(shown, Texts{L"並べ替えました（20000 試合）"});

  // The sorted log: its verdict alone, nothing offered; closed with 閉じる.
  shown.clear();
  Type(form->Edit[kMergeLog2Edit], WPath("sorted.txt"));
  ListBoxes::OnShownForTesting(look(ListBoxes::kClose));
  Press(*form, kCheckOrder2Button);
  EXPECT_EQ(text, L"正規順に並んでます。OKです。");
  EXPECT_EQ(offer_caption, L"");
  EXPECT_TRUE(shown.empty());
}

TEST_F(Window, PageButtonsShowTheirPage) {
  auto form = NewForm();
  auto pages = [&] {
    std::vector<bool> visible;
    for (int i = 1; i <= pokunari::kPanels; ++i) visible.push_back(Shown(form->Panel[i]));
    return visible;
  };
  EXPECT_EQ(pages(), (std::vector<bool>{true, false, false, false}));
  form->Button[kMergePageButton]->Click();
  EXPECT_EQ(pages(), (std::vector<bool>{false, false, true, false}));
  EXPECT_TRUE(SendMessageW(form->Button[kMergePageButton]->hwnd(), BM_GETSTATE, 0, 0) & BST_PUSHED);
  form->Button[kSplitPageButton]->Click();
  EXPECT_EQ(pages(), (std::vector<bool>{true, false, false, false}));
  EXPECT_FALSE(SendMessageW(form->Button[kMergePageButton]->hwnd(), BM_GETSTATE, 0, 0) & BST_PUSHED);

  // Return on a focused button presses it.
  SetForegroundWindow(form->hwnd());
  SetFocus(form->Button[kByCountPageButton]->hwnd());
  PostMessageW(form->Button[kByCountPageButton]->hwnd(), WM_KEYDOWN, VK_RETURN, 1);
  PostMessageW(form->Button[kByCountPageButton]->hwnd(), WM_KEYUP, VK_RETURN, 0xC0000001);
  Pump(form->hwnd());
  EXPECT_EQ(pages(), (std::vector<bool>{false, true, false, false}));
}

TEST(WindowPlace, WhollyOnTheScreen) {
  const SIZE frame{537, 396};
  const struct {
    RECT available;
    POINT expected;
  } cases[] = {
      {{0, 0, 1280, 900}, {187, 128}},  // room enough: where the original put it
      {{0, 0, 640, 450}, {103, 54}},    // a small work area
      {{60, 30, 660, 450}, {123, 54}},  // a task bar on the left and on top
      {{0, 0, 400, 300}, {0, 0}},       // smaller than the window: its corner on it
  };
  for (const auto& c : cases) {
    const RECT at = TForm1::PlaceWithin(c.available, frame, {187, 128});
    EXPECT_EQ(at.left, c.expected.x);
    EXPECT_EQ(at.top, c.expected.y);
    EXPECT_EQ(at.right - at.left, 537);
  }
}

// The log fields start at the client's log as the client sees it: a
// VirtualStore twin first, then Program Files (x86), then Program Files
// (with none, Program Files (x86)); the output fields on the desktop. Known
// folders and the VirtualStore here are the test's own.
TEST(DefaultPathsOfTheWindow, TheClientsLogAndTheDesktop) {
  TempDir dir;
  const std::string x86 = dir / "Program Files (x86)", plain = dir / "Program Files", desktop = dir / "デスクトップ";
  const auto full = [](const std::string& path) {
    wchar_t spelt[32768];
    return Narrow(std::wstring_view(spelt, GetFullPathNameW(Wide(path).c_str(), 32768, spelt, nullptr)));
  };
  // Where Windows keeps a twin: the store, then the path in full without
  // its drive.
  const auto twin_of = [&](const std::string& path) { return full(dir / "Local/VirtualStore") + full(path).substr(2); };
  const std::string log_x86 = x86 + "\\MjTonpu\\mjscore.txt", log_plain = plain + "\\MjTonpu\\mjscore.txt";
  textlog::SetVirtualStoreForTesting(dir / "Local", {x86, plain});
  const struct {
    const char* what;
    std::vector<std::string> logs;  // the files there
    std::string expected;
  } cases[] = {
      {"none", {}, log_x86},
      {"Program Files only", {log_plain}, log_plain},
      {"both", {log_x86, log_plain}, log_x86},
      {"a twin of Program Files's", {log_x86, twin_of(log_plain)}, "twin"},
      {"a twin of each", {twin_of(log_plain), twin_of(log_x86)}, "twin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& log : c.logs) {
      textlog::MakeFolders(log.substr(0, log.find_last_of("\\/")));
      WriteFile(log, "");
    }
    const DefaultPaths paths = DefaultPathsFor(desktop, x86, plain);
    if (c.expected == "twin") {
      // The first twin: of Program Files (x86) when there is one.
      const std::string& twin = c.logs.back();
      EXPECT_TRUE(textlog::SameFile(paths.log, twin)) << paths.log;
      EXPECT_NE(paths.log.find("VirtualStore"), std::string::npos) << paths.log;
    } else {
      EXPECT_EQ(paths.log, c.expected);
    }
    EXPECT_EQ(paths.output, desktop + "\\pokunari.txt");
    std::filesystem::remove_all(std::filesystem::u8path(dir / "Local"));
    std::filesystem::remove_all(std::filesystem::u8path(x86));
    std::filesystem::remove_all(std::filesystem::u8path(plain));
  }
  textlog::SetVirtualStoreForTesting("", {});

  // No known folders at all: the original's texts.
  const DefaultPaths none = DefaultPathsFor("", "", "");
  EXPECT_EQ(none.log, "c:\\Program Files\\MjTonpu\\mjscore.txt");
  EXPECT_EQ(none.output, "c:\\WINDOWS\\ﾃﾞｽｸﾄｯﾌﾟ\\pokunari.txt");
}

// The window's manifest (this test carries it too): the UTF-8 code page,
// the common controls 6, and paths past 260 characters where Windows takes
// them.
TEST(WindowManifest, AllowsLongPaths) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_TRUE(found);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(nullptr, found))),
                             SizeofResource(nullptr, found));
  for (const char* setting :
       {"<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"}) {
    EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
  }
}

// A group box lies below every control it frames (later in the stacking
// order of their page), or it would paint over them.
TEST_F(Window, GroupBoxesLieBelowTheControlsTheyFrame) {
  auto form = NewForm();
  for (int page = 1; page <= pokunari::kPanels; ++page) {
    std::vector<HWND> order;  // top first
    for (HWND child = GetWindow(form->Panel[page]->hwnd(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      order.push_back(child);
    }
    const auto rank = [&](HWND hwnd) { return std::find(order.begin(), order.end(), hwnd) - order.begin(); };
    for (const win::GroupBox* group : form->GroupBox) {
      if (!group || GetParent(group->hwnd()) != form->Panel[page]->hwnd()) continue;
      RECT frame;
      GetWindowRect(group->hwnd(), &frame);
      for (HWND child : order) {
        RECT box;
        GetWindowRect(child, &box);
        wchar_t kind[32] = {};
        GetClassNameW(child, kind, 32);
        const bool inside = box.left >= frame.left && box.top >= frame.top && box.right <= frame.right &&
                            box.bottom <= frame.bottom && child != group->hwnd();
        const bool is_group = (GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX &&
                              std::wstring(kind) == L"Button";
        if (inside && !is_group) {
          EXPECT_LT(rank(child), rank(group->hwnd())) << "page " << page;
        }
      }
    }
  }
}

TEST_F(Window, CaptionsAndDefaults) {
  auto form = NewForm();
  wchar_t caption[256] = {};
  GetWindowTextW(form->hwnd(), caption, 256);
  EXPECT_EQ(std::wstring(caption), L"ぽくなりくん vol.10" + std::wstring(68, L' ') + L"もりのおと");
  RECT inside{};
  GetClientRect(form->hwnd(), &inside);
  EXPECT_EQ(inside.right, win::Scale(529));
  EXPECT_EQ(inside.bottom, win::Scale(369));
  RECT outside{};
  GetWindowRect(form->hwnd(), &outside);
  EXPECT_EQ(outside.left, win::Scale(187));
  EXPECT_EQ(outside.top, win::Scale(128));

  // The client's log where a 32-bit client installs on 64-bit Windows (this
  // prefix has none), the output on the desktop, from the known folders.
  const std::wstring log = textlog::KnownFolder(FOLDERID_ProgramFilesX86) + L"\\MjTonpu\\mjscore.txt";
  const std::wstring output = textlog::KnownFolder(FOLDERID_Desktop) + L"\\pokunari.txt";
  ASSERT_GT(log.size(), 23u);
  ASSERT_GT(output.size(), 13u);
  // A split with the defaults finds the output's folder.
  EXPECT_TRUE(textlog::FolderExists(std::string(textlog::FolderPart(Narrow(output)))));
  const struct {
    win::Control* control;
    const wchar_t* text;
  } texts[] = {
      {form->Button[kSplitPageButton], L"条件分割"},
      {form->Button[kByCountPageButton], L"試合数分割"},
      {form->Button[kMergePageButton], L"mjscore 結合"},
      {form->Button[kRenamePageButton], L"HN 置換"},
      {form->Button[kSplitLogBrowseButton], L"参照"},
      {form->Button[kSplitButton], L"分割"},
      {form->Button[kCountGamesButton], L"上の mjscore の試合数をチェック"},
      {form->Button[kSplitByCountButton], L"分割実行"},
      {form->Button[kMergeButton], L"mjscore結合実行"},
      {form->Button[kCheckOrder1Button], L"正規順チェック"},
      {form->Button[kCheckOrder2Button], L"正規順チェック"},
      {form->Button[kRenameOutputBrowseButton], L"参照"},
      {form->Button[kRenameButton], L"ＨＮ 置換"},
      {form->CheckBox[kFirstTableKindCheckBox], L"チャット卓"},
      {form->CheckBox[kFirstTableKindCheckBox + 9], L"ラン卓（超）"},
      {form->CheckBox[kFirstTableKindCheckBox + 10], L"東風戦（赤入り）"},
      {form->CheckBox[kFirstTableKindCheckBox + 13], L"ラン卓（R1850）"},
      {form->CheckBox[kWholePeriodCheckBox], L"全期間"},
      {form->CheckBox[kAnyUserCheckBox], L"任意のユーザー名"},
      {form->CheckBox[kCompleteOnlyCheckBox], L"途中終了はコピーしない"},
      {form->GroupBox[2], L"第二東風荘"},
      {form->GroupBox[5], L"対戦・卓種類"},
      {form->GroupBox[12], L"分割実行"},
      {form->GroupBox[17], L"ロードファイル　＆　置換対象ＨＮ"},
      {form->GroupBox[18], L"セーブファイル　＆　置換ＨＮ"},
      {form->GroupBox[19], L"ＨＮ　置換"},
      {form->Label[kPeriodLabel], L"～"},
      {form->Label[kGamesPerFileLabel], L"１つのファイルに保存される試合数＝"},
      {form->Label[kFileCountFormulaLabel], L"（＝試合数/分割試合数）"},
      {form->Edit[kKeywordEdit], L""},
      {form->Edit[kSplitLogEdit], log.c_str()},
      {form->Edit[kSplitOutputEdit], output.c_str()},
      {form->Edit[kByCountLogEdit], log.c_str()},
      {form->Edit[kGameCountEdit], L"0"},
      {form->Edit[kByCountOutputEdit], output.c_str()},
      {form->Edit[kGamesPerFileEdit], L"1000"},
      {form->Edit[kMergeLog1Edit], log.c_str()},
      {form->Edit[kMergeLog2Edit], L""},
      {form->Edit[kMergeOutputEdit], L""},
      {form->Edit[kRenameLogEdit], log.c_str()},
      {form->Edit[kRenameOutputEdit], output.c_str()},
      {form->Edit[kOldNameEdit], L""},
      {form->Edit[kNewNameEdit], L""},
  };
  for (const auto& t : texts) EXPECT_EQ(t.control->Text(), t.text);
  for (int i = 2; i <= 9; ++i) EXPECT_EQ(form->Edit[i]->Text(), L"/未使用");

  // The keyword starts empty, its caption grey inside it.
  EXPECT_TRUE(form->Edit[kKeywordEdit]->Enabled());
  wchar_t cue[32] = {};
  SendMessageW(form->Edit[kKeywordEdit]->hwnd(), EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 32);
  EXPECT_EQ(std::wstring(cue), L"キーワード");
  EXPECT_TRUE(form->ComboBox1->Enabled());
  EXPECT_EQ(form->ComboBox1->Selected(), 0);
  wchar_t item[32] = {};
  SendMessageW(form->ComboBox1->hwnd(), CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
  EXPECT_EQ(std::wstring(item), L"含まれる");

  EXPECT_NE(form->Memo[kSizeTableMemo]->Text().find(L"  2000　　10.20 ＭＢ　 3.20 ＭＢ　　15,20 ＭＢ　 4.80 ＭＢ"), std::wstring::npos);
  EXPECT_TRUE(Style(form->Memo[kSizeTableMemo]) & ES_READONLY);
  EXPECT_TRUE(Style(form->Memo[kSizeTableMemo]) & WS_VSCROLL);
  EXPECT_NE(form->Memo[kRenameNoteMemo]->Text().find(L"　「半角の\"'.\\<>、半角スペース、全角スペース」\r\n"),
            std::wstring::npos);
  const std::wstring memo2 = form->Memo[kMergeNoteMemo]->Text();
  EXPECT_EQ(memo2.substr(0, memo2.find(L"\r\n")), L"　=====必読=====");
  EXPECT_EQ(std::count(memo2.begin(), memo2.end(), L'\n'), 7);

  // Pages 1 to 3 framed by a line, page 4 not.
  for (int i = 1; i <= pokunari::kPanels; ++i) EXPECT_EQ((Style(form->Panel[i]) & WS_BORDER) != 0, i != kRenamePage);

  // ＭＳ Ｐゴシック, 12 pixels, Shift-JIS, on every control.
  LOGFONTW font{};
  GetObjectW(form->font(), sizeof font, &font);
  EXPECT_EQ(std::wstring(font.lfFaceName), L"ＭＳ Ｐゴシック");
  EXPECT_EQ(font.lfHeight, -win::Scale(12));
  EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET);
  for (win::Control* control : {static_cast<win::Control*>(form->Button[kSplitButton]), static_cast<win::Control*>(form->Edit[kNewNameEdit]),
                                static_cast<win::Control*>(form->Memo[kMergeNoteMemo]), static_cast<win::Control*>(form->DateTimePicker1)}) {
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control->hwnd(), WM_GETFONT, 0, 0)), form->font());
  }

  // No settings file: the period runs from the built-in day to today, at
  // the pickers' built-in times of day.
  EXPECT_EQ(At(form->DateTimePicker1->Value()), L"2001/06/14 17:19:04");
  EXPECT_EQ(At(form->DateTimePicker2->Value()), Today() + L" 17:19:17");
  wchar_t picker_class[64] = {};
  GetClassNameW(form->DateTimePicker1->hwnd(), picker_class, 64);
  EXPECT_EQ(std::wstring(picker_class), L"SysDateTimePick32");
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(MessageBoxes::Title(), L"winshell_tests");
}

TEST_F(Window, PickingADayKeepsTheTimeOfDay) {
  auto form = NewForm();
  form->DateTimePicker1->PickForTesting(2016, 2, 29);
  form->DateTimePicker2->PickForTesting(2016, 3, 1);
  EXPECT_EQ(At(form->DateTimePicker1->Value()), L"2016/02/29 17:19:04");
  EXPECT_EQ(At(form->DateTimePicker2->Value()), L"2016/03/01 17:19:17");
}

TEST_F(Window, FileChoosers) {
  // Before any log was chosen through the shared dialog, a log's 参照 opens
  // at its field's path (a quoted one unquoted), with the field empty at
  // the client's log.
  {
    auto fresh = NewForm();
    OpenDialog::SetNextAnswer(std::nullopt);
    Press(*fresh, kMergeLog2BrowseButton);
    EXPECT_EQ(OpenDialog::LastProposed(), Wide(DefaultPathsHere().log));
    fresh = NewForm();
    Type(fresh->Edit[kMergeLog2Edit], L"\"C:\\pc2\\mjscore.txt\"");
    OpenDialog::SetNextAnswer(std::nullopt);
    Press(*fresh, kMergeLog2BrowseButton);
    EXPECT_EQ(OpenDialog::LastProposed(), L"C:\\pc2\\mjscore.txt");
  }
  auto form = NewForm();
  using Purpose = OpenDialog::Purpose;
  std::wstring last_through_dialog1;
  for (const pokunari::ButtonAction& action : pokunari::ButtonActions()) {
    if (action.kind != pokunari::ButtonAction::Kind::kChoose) continue;
    SCOPED_TRACE(action.button);
    const pokunari::Chooser& c = action.chooser;
    const Purpose purpose = c.purpose == pokunari::Chooser::Purpose::kSave ? Purpose::kSave : Purpose::kOpen;
    const std::wstring before = L"C:\\before\\" + std::to_wstring(c.edit) + L".txt";
    Type(form->Edit[c.edit], before);
    // Cancelled: the field stays.
    OpenDialog::SetNextAnswer(std::nullopt);
    Press(*form, action.button);
    EXPECT_EQ(form->Edit[c.edit]->Text(), before);
    EXPECT_EQ(OpenDialog::LastPurpose(), purpose);
    if (c.propose_field) {
      EXPECT_EQ(OpenDialog::LastProposed(), before);
    } else {
      EXPECT_EQ(OpenDialog::LastProposed(), last_through_dialog1);  // the file chosen last through OpenDialog1
    }
    // Confirmed: the chosen file goes to the field.
    const std::wstring chosen = L"C:\\ログ\\" + std::to_wstring(action.button) + L"番.txt";
    OpenDialog::SetNextAnswer(chosen);
    Press(*form, action.button);
    EXPECT_EQ(form->Edit[c.edit]->Text(), chosen);
    if (purpose == Purpose::kOpen) last_through_dialog1 = chosen;  // an output is no log's proposal
    if (c.propose_field) {
      // Asked again, it starts at the field's new path.
      OpenDialog::SetNextAnswer(std::nullopt);
      Press(*form, action.button);
      EXPECT_EQ(OpenDialog::LastProposed(), chosen);
    }
  }
}

TEST_F(Window, DroppingAFileFillsAPathField) {
  auto form = NewForm();
  auto drop = [](win::Control* field, const std::wstring& path) {
    const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    path.copy(reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(files) + sizeof(DROPFILES)), path.size());
    GlobalUnlock(memory);
    SendMessageW(field->hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  };
  const std::wstring dropped = L"C:\\東風荘\\mjscore.txt";
  for (int field : {kSplitLogEdit, kSplitOutputEdit, kByCountLogEdit, kByCountOutputEdit, kMergeLog1Edit, kMergeLog2Edit,
                    kMergeOutputEdit, kRenameLogEdit, kRenameOutputEdit}) {
    SCOPED_TRACE(field);
    EXPECT_TRUE(GetWindowLongPtrW(form->Edit[field]->hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    drop(form->Edit[field], dropped);
    EXPECT_EQ(form->Edit[field]->Text(), dropped);
  }
  // Name fields take no files.
  EXPECT_FALSE(GetWindowLongPtrW(form->Edit[kFirstUserNameEdit]->hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // Nor does a field while an operation keeps the window from input.
  EnableWindow(form->hwnd(), FALSE);
  drop(form->Edit[kMergeLog2Edit], L"C:\\later.txt");
  EnableWindow(form->hwnd(), TRUE);
  EXPECT_EQ(form->Edit[kMergeLog2Edit]->Text(), dropped);
}

// A conditional split with Japanese names and folders; the page comes back
// at the next start, in CP932 in the settings file.
TEST_F(Window, ConditionalSplitRemembersThePage) {
  const auto a = ShortGame("東風戦：ランキング卓", "2016/01/02 10:00", "[1]あなた R1 [2]b R1");
  const auto b = ShortGame("東南戦：ランキング卓", "2016/01/03 10:00", "[1]あなた R1 [2]b R1");
  MakeFolder(Path("ログ"));
  WriteFile(Path("ログ/東風.txt"), Crlf(a) + Crlf(b));
  {
    auto form = NewForm();
    Type(form->Edit[kSplitLogEdit], WPath("ログ/東風.txt"));
    Type(form->Edit[kSplitOutputEdit], WPath("ログ/出力.txt"));
    Type(form->Edit[kFirstUserNameEdit], L"あなた");
    Type(form->Edit[kFirstUserNameEdit + 6], L"seven");
    Type(form->Edit[kFirstUserNameEdit + 7], L"eight");
    form->DateTimePicker1->PickForTesting(2016, 1, 1);
    form->DateTimePicker2->PickForTesting(2016, 12, 31);
    form->CheckBox[kRankingTableCheckBox]->Click();
    Press(*form, kSplitButton);
    EXPECT_EQ(shown, Texts{L"1試合コピーしました"});
    EXPECT_EQ(ReadFile(Path("ログ/出力.txt")), Crlf(a));
  }
  const std::string settings = ReadFile(Path("pokunari_1.txt"));
  EXPECT_NE(settings.find(Sj(Path("ログ/東風.txt")) + "\r\n"), std::string::npos);
  EXPECT_NE(settings.find("\r\n2016/01/01\r\n" + Sj("あなた") + "\r\n"), std::string::npos);

  auto again = NewForm();
  EXPECT_EQ(again->Edit[kSplitLogEdit]->Text(), WPath("ログ/東風.txt"));
  EXPECT_EQ(again->Edit[kSplitOutputEdit]->Text(), WPath("ログ/出力.txt"));
  EXPECT_EQ(again->Edit[kFirstUserNameEdit]->Text(), L"あなた");
  EXPECT_EQ(again->Edit[kFirstUserNameEdit + 6]->Text(), L"seven");
  EXPECT_EQ(again->Edit[kFirstUserNameEdit + 7]->Text(), L"eight");
  EXPECT_EQ(At(again->DateTimePicker1->Value()), L"2016/01/01 17:19:04");
  EXPECT_EQ(At(again->DateTimePicker2->Value()), Today() + L" 17:19:17");
}

TEST_F(Window, SettingsFileBesideTheProgramElseInApplicationData) {
  const std::wstring appdata = WPath("AppData");
  // A folder it may write (a portable copy): beside the executable.
  EXPECT_EQ(TForm1::SettingsFileFor(Wide(dir.path()), appdata), Wide(dir.path()) + L"\\pokunari_1.txt");
  // One it may not (a folder that is not there stands in for Program Files):
  // the application data folder.
  EXPECT_EQ(TForm1::SettingsFileFor(WPath("not-there"), appdata), appdata + L"\\pokunari\\pokunari_1.txt");
  // The probe leaves nothing behind.
  EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{});

  // The folder is made when the page is first remembered.
  WriteFile(Path("mjscore.txt"), Crlf(RankingGames(1)));
  TForm1 form(appdata + L"\\pokunari\\pokunari_1.txt");
  Type(form.Edit[kSplitLogEdit], WPath("mjscore.txt"));
  Type(form.Edit[kSplitOutputEdit], WPath("out.txt"));
  form.CheckBox[kRankingTableCheckBox]->SetChecked(true);
  form.CheckBox[kAnyUserCheckBox]->SetChecked(true);
  form.Click(kSplitButton);
  EXPECT_EQ(shown, Texts{L"1試合コピーしました"});
  EXPECT_TRUE(Exists(Path("AppData/pokunari/pokunari_1.txt")));
}

// The other pages' buttons reach their operations with the fields as typed,
// and what an operation changes shows in its field (the pages themselves
// are tested without a window).
TEST_F(Window, EveryOperationButtonReachesItsPage) {
  WriteFile(Path("mjscore.txt"), Crlf(RankingGames(15)));
  WriteFile(Path("in.txt"), Crlf({"  [1]abc R1"}));
  auto form = NewForm();
  Type(form->Edit[kByCountLogEdit], WPath("mjscore.txt"));
  Type(form->Edit[kByCountOutputEdit], WPath("piece.txt"));
  Type(form->Edit[kGamesPerFileEdit], L"10");
  Press(*form, kCountGamesButton);
  EXPECT_EQ(form->Edit[kGameCountEdit]->Text(), L"15");
  Press(*form, kSplitByCountButton);
  Type(form->Edit[kMergeLog1Edit], WPath("mjscore.txt"));
  Type(form->Edit[kMergeLog2Edit], WPath("piece2.txt"));
  Type(form->Edit[kMergeOutputEdit], WPath("merged.txt"));
  Press(*form, kCheckOrder1Button);
  Press(*form, kCheckOrder2Button);
  Press(*form, kMergeButton);
  Type(form->Edit[kRenameLogEdit], WPath("in.txt"));
  Type(form->Edit[kRenameOutputEdit], WPath("out.txt"));
  Type(form->Edit[kOldNameEdit], L"abc");
  Type(form->Edit[kNewNameEdit], L"新名");
  Press(*form, kRenameButton);
  EXPECT_EQ(shown, (Texts{L"分割が終了しました。", L"list:", L"正規順に並んでます。OKです。", L"list:",
                          L"正規順に並んでます。OKです。", L"ソート終了", L"HN 置換終了"}));
  EXPECT_TRUE(Exists(Path("piece2.txt")));
  EXPECT_TRUE(ReadFile(Path("merged.txt")) == ReadFile(Path("mjscore.txt")));
  EXPECT_EQ(ReadFile(Path("out.txt")), Crlf({"  [1]" + Sj("新名") + " R1"}));
  // A failure goes to the error box.
  shown.clear();
  Type(form->Edit[kByCountLogEdit], WPath("missing.txt"));
  Press(*form, kCountGamesButton);
  // The system's reason after it, in the user's language.
  const std::wstring reason = Wide(textlog::ReasonText(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category())));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(shown, Texts{L"error: ファイル " + WPath("missing.txt") + L" は開けません（" + reason + L"）"});
  EXPECT_EQ(form->Edit[kGameCountEdit]->Text(), L"15");
}

// A long operation stopped from its progress dialog: one message, the
// output path as it was, no temporary file; a split by count keeps the
// pieces it finished.
TEST_F(Window, StoppedOperationsLeaveTheFiles) {
  const std::vector<std::string> log = RankingGames(400);
  WriteFile(Path("mjscore.txt"), Crlf(log));
  WriteFile(Path("out.txt"), "earlier\r\n");
  textlog::TextWindow::SetChunkForTesting(1024);
  auto form = NewForm();
  Type(form->Edit[kSplitLogEdit], WPath("mjscore.txt"));
  Type(form->Edit[kSplitOutputEdit], WPath("out.txt"));
  form->CheckBox[kRankingTableCheckBox]->Click();
  form->CheckBox[kAnyUserCheckBox]->Click();
  form->CheckBox[kWholePeriodCheckBox]->Click();
  // キャンセル pressed in the dialog.
  OperationProgress::OnReportForTesting([&](int report) {
    if (report != 20) return;
    OperationProgress* running = form->running();
    ASSERT_NE(running, nullptr);
    running->ShowDialog(true);
    HWND cancel = FindWindowExW(running->dialog(), nullptr, L"Button", nullptr);
    ASSERT_NE(cancel, nullptr);
    wchar_t caption[16] = {};
    GetWindowTextW(cancel, caption, 16);
    EXPECT_EQ(std::wstring(caption), L"キャンセル");
    SendMessageW(cancel, BM_CLICK, 0, 0);
  });
  Press(*form, kSplitButton);
  OperationProgress::OnReportForTesting({});
  EXPECT_EQ(shown, Texts{L"中止しました"});
  EXPECT_TRUE(ReadFile(Path("out.txt")) == "earlier\r\n");
  EXPECT_EQ(ListFolder(dir.path()), (std::vector<std::string>{"mjscore.txt", "out.txt", "pokunari_1.txt"}));

  // Split by count: pieces of 10 games, stopped about halfway.
  shown.clear();
  Type(form->Edit[kByCountLogEdit], WPath("mjscore.txt"));
  Type(form->Edit[kGameCountEdit], L"400");
  Type(form->Edit[kByCountOutputEdit], WPath("piece.txt"));
  Type(form->Edit[kGamesPerFileEdit], L"10");
  OperationProgress::StopAtReportForTesting(30);
  Press(*form, kSplitByCountButton);
  EXPECT_EQ(shown, Texts{L"中止しました"});
  int saved = 0;
  while (Exists(Path(("piece" + std::to_string(saved + 1) + ".txt").c_str()))) ++saved;
  EXPECT_GT(saved, 5);
  EXPECT_LT(saved, 40);
  for (int p = 1; p <= saved; ++p) {
    const auto first = log.begin() + (p - 1) * 10 * 5;
    EXPECT_TRUE(ReadFile(Path(("piece" + std::to_string(p) + ".txt").c_str())) ==
                Crlf(std::vector<std::string>(first, first + 50)));
  }
  EXPECT_EQ(ListFolder(dir.path()).size(), 3u + static_cast<unsigned>(saved));
}

// While an operation runs, clicks and keys meant for the window are
// dropped, not kept for later.
TEST_F(Window, InputDuringAnOperationIsDropped) {
  WriteFile(Path("mjscore.txt"), Crlf(RankingGames(200)));
  textlog::TextWindow::SetChunkForTesting(1024);
  auto form = NewForm();
  Type(form->Edit[kByCountLogEdit], WPath("mjscore.txt"));
  form->Button[kByCountPageButton]->Click();
  int acted = 0;
  OperationProgress::OnReportForTesting([&](int report) {
    if (report != 3) return;
    ++acted;
    EXPECT_TRUE(IsWindowEnabled(form->hwnd()));  // its close box works (below)
    HWND page3 = form->Button[kMergePageButton]->hwnd();
    PostMessageW(page3, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(page3, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    PostMessageW(form->Button[kRenamePageButton]->hwnd(), WM_KEYDOWN, VK_SPACE, 1);
    PostMessageW(form->Button[kRenamePageButton]->hwnd(), WM_KEYUP, VK_SPACE, 0xC0000001);
  });
  form->Button[kCountGamesButton]->Click();
  OperationProgress::OnReportForTesting({});
  Pump(form->hwnd());
  EXPECT_EQ(acted, 1);
  EXPECT_EQ(form->Edit[kGameCountEdit]->Text(), L"200");
  EXPECT_TRUE(Shown(form->Panel[kByCountPage]));
  EXPECT_FALSE(Shown(form->Panel[kMergePage]));
  EXPECT_FALSE(Shown(form->Panel[kRenamePage]));
  ASSERT_TRUE(IsWindow(form->hwnd()));
  // Afterwards the window takes input again.
  EXPECT_TRUE(IsWindowEnabled(form->hwnd()));
  form->Button[kMergePageButton]->Click();
  EXPECT_TRUE(Shown(form->Panel[kMergePage]));
}

// Closing the window during an operation stops it as キャンセル does (the
// output as it was, no temporary file), then the window closes: by a close
// request, by its close box (which sends SC_CLOSE), by Alt+F4.
TEST_F(Window, ClosingDuringAnOperationStopsItThenCloses) {
  WriteFile(Path("mjscore.txt"), Crlf(RankingGames(400)));
  const struct {
    const char* how;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool on_dialog;  // sent to the progress dialog's focus
  } ways[] = {{"WM_CLOSE", WM_CLOSE, 0, 0, false},
              {"the close box", WM_SYSCOMMAND, SC_CLOSE, 0, false},
              {"Alt+F4", WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(1 | (1 << 29)), false},
              {"Alt+F4 on the progress dialog", WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(1 | (1 << 29)), true},
              {"closing the progress dialog", WM_CLOSE, 0, 0, true}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    shown.clear();
    WriteFile(Path("out.txt"), "earlier\r\n");
    textlog::TextWindow::SetChunkForTesting(1024);
    auto form = NewForm();
    Type(form->Edit[kSplitLogEdit], WPath("mjscore.txt"));
    Type(form->Edit[kSplitOutputEdit], WPath("out.txt"));
    for (int n : {kRankingTableCheckBox, kWholePeriodCheckBox, kAnyUserCheckBox}) form->CheckBox[n]->SetChecked(true);
    bool dialog_focused = false, close_box = true;
    OperationProgress::OnReportForTesting([&](int report) {
      if (way.on_dialog && report == 3) Sleep(600);  // the dialog shows from half a second on
      if (report != (way.on_dialog ? 5 : 3)) return;
      HWND target = form->hwnd();
      if (way.on_dialog) {
        const HWND dialog = form->running() ? form->running()->dialog() : nullptr;
        ASSERT_TRUE(dialog);
        close_box = (GetWindowLongPtrW(dialog, GWL_STYLE) & WS_SYSMENU) != 0;
        dialog_focused = GetFocus() && IsChild(dialog, GetFocus());
        target = way.message == WM_CLOSE ? dialog : GetFocus();
      }
      PostMessageW(target, way.message, way.wparam, way.lparam);
      Sleep(50);  // the next report handles what waits
    });
    Press(*form, kSplitButton);
    OperationProgress::OnReportForTesting({});
    textlog::TextWindow::SetChunkForTesting(0);
    Pump(nullptr);
    EXPECT_EQ(shown, Texts{L"中止しました"});
    EXPECT_TRUE(ReadFile(Path("out.txt")) == "earlier\r\n");
    EXPECT_EQ(ListFolder(dir.path()), (std::vector<std::string>{"mjscore.txt", "out.txt", "pokunari_1.txt"}));
    EXPECT_EQ(form->hwnd(), nullptr);
    if (way.on_dialog) {
      EXPECT_TRUE(dialog_focused);  // キャンセル
      EXPECT_FALSE(close_box);      // キャンセル stops, closing closes
    }
  }
}

// A text pasted with a line break into a field that is no path (the
// keyword, a name) stays whole, and the split refuses it as the Linux window
// does; a line without one is pasted as the system pastes it. A path pasted
// in quotes is taken as the path inside them.
TEST_F(Window, PastedLineBreaksStayAndAreRefused) {
  WriteFile(Path("mjscore.txt"), Crlf(RankingGames(2)));
  const auto paste = [](win::Control* field, const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    auto* chars = static_cast<wchar_t*>(GlobalLock(memory));
    text.copy(chars, text.size());
    chars[text.size()] = L'\0';
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    SendMessageW(field->hwnd(), EM_SETSEL, 0, -1);
    SendMessageW(field->hwnd(), WM_PASTE, 0, 0);
  };
  const struct {
    int field;
    std::wstring pasted;
    Texts shown;
  } cases[] = {
      {kKeywordEdit, L"九蓮宝燈\r\n途中流局", {L"キーワードに誤りがあります"}},
      {kKeywordEdit, L"九蓮宝燈\n", {L"キーワードに誤りがあります"}},
      {kKeywordEdit, L"九蓮宝燈", {L"2試合コピーしました"}},  // the keyword with 含まれない: no game holds it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.pasted));
    shown.clear();
    auto form = NewForm();
    Type(form->Edit[kSplitLogEdit], L" \"" + WPath("mjscore.txt") + L"\" ");
    Type(form->Edit[kSplitOutputEdit], L"\"" + WPath("out.txt") + L"\"");
    for (int n : {kRankingTableCheckBox, kWholePeriodCheckBox, kAnyUserCheckBox}) form->CheckBox[n]->SetChecked(true);
    paste(form->Edit[c.field], c.pasted);
    EXPECT_EQ(form->Edit[c.field]->Text(), c.pasted);
    Press(*form, kSplitButton);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(Exists(Path("out.txt")), c.shown.front() != L"キーワードに誤りがあります");
    if (Exists(Path("out.txt"))) {
      EXPECT_EQ(form->Edit[kSplitLogEdit]->Text(), WPath("mjscore.txt"));  // shown unquoted once read
      std::filesystem::remove(Path("out.txt"));
    }
  }
}

// The system's date picker holds only days: a 30 typed into February's day
// never reaches the split as such.
TEST_F(Window, TypingADayThePickerCannotHold) {
  auto form = NewForm();
  form->DateTimePicker1->PickForTesting(2016, 2, 14);
  const HWND picker = form->DateTimePicker1->hwnd();
  SetForegroundWindow(form->hwnd());
  SetFocus(picker);
  for (int i = 0; i < 2; ++i) SendMessageW(picker, WM_KEYDOWN, VK_RIGHT, 1);  // the day
  for (wchar_t digit : {L'3', L'0'}) SendMessageW(picker, WM_CHAR, digit, 1);
  SetFocus(form->Edit[kSplitLogEdit]->hwnd());
  Pump(form->hwnd());
  const std::wstring day = Wide(textlog::DateText(form->DateTimePicker1->Value()));
  std::printf("February 30 typed into the picker gives %ls\n", day.c_str());
  EXPECT_EQ(day.substr(0, 8), L"2016/02/");
  EXPECT_LE(std::stoi(day.substr(8)), 29);
}

// The system's file dialogs, looked at while they are up (from another
// thread) and answered there: the two filters, the field's folder and name,
// ".txt" added to a name typed without an extension.
TEST_F(Window, FileDialogsOfferTextFilesAndTheFieldsName) {
  struct Seen {
    std::vector<std::wstring> filters;
    int chosen_filter = -1;
    std::wstring name, folder;
  };
  // Runs `open` with a helper that waits for the dialog, reads it, types
  // `typed` into its name field and confirms (or cancels when empty).
  auto look = [](const std::function<void()>& open, const std::wstring& typed) {
    Seen seen;
    std::thread helper([&] {
      for (int i = 0; i < 200; ++i) {
        Sleep(50);
        const HWND dialog = FindWindowW(L"#32770", nullptr);
        if (!dialog || !IsWindowVisible(dialog)) continue;
        Sleep(200);
        const HWND types = GetDlgItem(dialog, cmb1);
        // The filters by their count, the chosen one by its text.
        const int count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
        wchar_t chosen[128] = {};
        GetWindowTextW(types, chosen, 128);
        seen.filters.assign(static_cast<std::size_t>(std::max(count, 0)), L"");
        if (count > 0) seen.filters[0] = chosen;
        seen.chosen_filter = static_cast<int>(SendMessageW(types, CB_GETCURSEL, 0, 0));
        wchar_t text[1024] = {};
        HWND name = GetDlgItem(dialog, cmb13);
        if (!name) name = GetDlgItem(dialog, edt1);
        GetWindowTextW(name, text, 1024);
        seen.name = text;
        wchar_t folder[1024] = {};
        SendMessageW(dialog, CDM_GETFOLDERPATH, 1024, reinterpret_cast<LPARAM>(folder));
        seen.folder = folder;
        if (typed.empty()) {
          PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        } else {
          SetWindowTextW(name, typed.c_str());
          PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        }
        return;
      }
    });
    open();
    helper.join();
    for (const std::wstring& f : seen.filters) std::printf("filter: %ls\n", f.c_str());
    std::printf("name: %ls, folder: %ls\n", seen.name.c_str(), seen.folder.c_str());
    return seen;
  };
  MakeFolder(Path("sub"));
  auto form = NewForm();
  OpenDialog dialog;
  dialog.FileName = WPath("sub") + L"\\piece.txt";
  Seen seen = look([&] { EXPECT_FALSE(dialog.Execute(form->hwnd(), OpenDialog::Purpose::kSave)); }, L"");
  // (Wine's dialog answers no other thread with the filters' texts.)
  EXPECT_EQ(seen.filters.size(), 2u);
  EXPECT_EQ(seen.chosen_filter, 0);
  EXPECT_EQ(seen.name, L"piece.txt");
  EXPECT_TRUE(SamePath(seen.folder, WPath("sub"))) << Narrow(seen.folder) << " " << Path("sub");

  // A folder that is gone: the name is proposed all the same.
  dialog.FileName = WPath("gone") + L"\\other.txt";
  seen = look([&] { EXPECT_FALSE(dialog.Execute(form->hwnd(), OpenDialog::Purpose::kOpen)); }, L"");
  EXPECT_EQ(seen.name, L"other.txt");
  EXPECT_EQ(seen.filters.size(), 2u);

  // "parts" typed into the save dialog is saved as parts.txt.
  dialog.FileName = WPath("sub") + L"\\piece.txt";
  look([&] { EXPECT_TRUE(dialog.Execute(form->hwnd(), OpenDialog::Purpose::kSave)); }, L"parts");
  EXPECT_TRUE(SamePath(dialog.FileName, WPath("sub") + L"\\parts.txt")) << Narrow(dialog.FileName);
}

TEST_F(Window, ClosingEndsTheWindowWhenIdle) {
  auto form = NewForm();
  PostMessageW(form->hwnd(), WM_CLOSE, 0, 0);
  Pump(nullptr);
  EXPECT_EQ(form->hwnd(), nullptr);
}

// Every field with text no operation expects, every button: messages and
// error boxes, never a crash.
TEST_F(Window, HostileTextInEveryFieldAndEveryButton) {
  auto form = NewForm();
  const std::wstring hostile[] = {L"", L"\\\\?\\", L"C:\\con\\x.txt", L"|<>*?\"", std::wstring(3000, L'あ'), L"-1",
                                  L"99999999999999999999", L"\U0001F004"};
  for (const std::wstring& text : hostile) {
    for (int i = kFirstUserNameEdit; i <= pokunari::kEdits; ++i) {
      if (i != kGameCountEdit || !text.empty()) Type(form->Edit[i], text);
    }
    form->CheckBox[kFirstTableKindCheckBox]->SetChecked(true);
    for (int button : {kSplitButton, kCountGamesButton, kSplitByCountButton, kMergeButton, kCheckOrder1Button,
                       kCheckOrder2Button, kRenameButton}) {
      shown.clear();
      Press(*form, button);
      EXPECT_LE(shown.size(), 3u);
    }
  }
  EXPECT_TRUE(IsWindow(form->hwnd()));
}

}  // namespace

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_DATE_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
