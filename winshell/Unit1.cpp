#include "winshell/Unit1.h"

#include <shlobj.h>

#include <algorithm>

#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/split_by_count.h"
#include "operations/window_page.h"
#include "textlog/cp932.h"
#include "textlog/date_time.h"
#include "textlog/failure.h"
#include "textlog/progress.h"
#include "textlog/windows_text.h"
#include "winshell/OperationProgress.h"

namespace {

using textlog::Narrow;
using textlog::Wide;
using win::Box;
using win::CreateArgs;

constexpr const wchar_t* kFormClass = L"TForm1";
// Inside the frame; with the original's frame, 537 x 396 in all.
constexpr int kClientWidth = 529, kClientHeight = 369;

// The texts the path fields start with, as the original had them.
const std::wstring kDefaultLog = Wide(pokunari::kOriginalLogPath);
const std::wstring kDefaultOutput = Wide(pokunari::kOriginalOutputPath);

// Field texts cross into the core here: names and numbers as CP932, paths as
// the file system's bytes (UTF-8).
std::wstring FromCp932(const std::string& bytes) { return Wide(textlog::Cp932ToUtf8(bytes)); }
std::optional<std::string> NameBytes(const win::Control* field) { return textlog::Utf8ToCp932(Narrow(field->Text())); }
std::string Cp932Text(const win::Control* field) { return textlog::Utf8ToCp932Lossy(Narrow(field->Text())); }
std::string PathBytes(const win::Control* field) { return Narrow(field->Text()); }

// Shows an operation's messages in message boxes.
class WindowSink : public pokunari::MessageSink {
 public:
  explicit WindowSink(TForm1* form) : form_(form) {}
  void Show(const std::string& text) override { form_->Tell(text); }

 private:
  TForm1* form_;
};

std::wstring Lines(std::span<const char* const> lines) {
  std::wstring text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? L"\r\n" : L"") + Wide(lines[i]);
  return text;
}

// Where controls go: a page, and an origin on it (a group box's corner).
struct Place {
  HWND page;
  int x, y;
  HFONT font;
  CreateArgs At(Box box, std::wstring_view text = {}, bool enabled = true) const {
    return {page, {x + box.x, y + box.y, box.w, box.h}, text, font, enabled};
  }
  Place In(Box group) const { return {page, x + group.x, y + group.y, font}; }
};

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

TForm1::TForm1(std::wstring settings_file)
    : settings_file_(settings_file.empty() ? DefaultSettingsFile() : std::move(settings_file)) {
  win::RegisterWindowClass(kFormClass, Procedure, LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)));

  // ＭＳ Ｐゴシック at 12 pixels in the Shift-JIS character set (without it,
  // the system's nearest Japanese font).
  font_ = CreateFontW(-win::Scale(12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"ＭＳ Ｐゴシック");

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT frame{0, 0, win::Scale(kClientWidth), win::Scale(kClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_CONTROLPARENT);
  const std::wstring caption = L"ぽくなりくん vol.10" + std::wstring(68, L' ') + L"もりのおと";
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, caption.c_str(), style, win::Scale(187), win::Scale(128),
                          frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
  if (!hwnd_) throw textlog::Failure("ウィンドウを作成できません");

  const wchar_t* const page_captions[] = {L"", L"条件分割", L"試合数分割", L"mjscore 結合", L"HN 置換"};
  for (int i = 1; i <= 4; ++i) {
    Button[i] = Make<win::Button>(CreateArgs{hwnd_, {88 * (i - 1), 0, 89, 25}, page_captions[i], font_});
  }
  for (int i = 1; i <= 4; ++i) {
    Panel[i] = Make<win::Panel>(CreateArgs{hwnd_, {0, 24, 529, 345}, {}, font_}, i < 4);
  }
  BuildPage1();
  BuildPage2();
  BuildPage3();
  BuildPage4();

  const std::array<void (TForm1::*)(), 21> clicks = {
      nullptr,              &TForm1::Button1Click,  &TForm1::Button2Click,  &TForm1::Button3Click,
      &TForm1::Button4Click,  &TForm1::Button5Click,  &TForm1::Button6Click,  &TForm1::Button7Click,
      &TForm1::Button8Click,  &TForm1::Button9Click,  &TForm1::Button10Click, &TForm1::Button11Click,
      &TForm1::Button12Click, &TForm1::Button13Click, &TForm1::Button14Click, &TForm1::Button15Click,
      &TForm1::Button16Click, &TForm1::Button17Click, &TForm1::Button18Click, &TForm1::Button19Click,
      &TForm1::Button20Click};
  for (int i = 1; i <= 20; ++i) {
    Button[i]->onClick = [this, click = clicks[static_cast<std::size_t>(i)]] { (this->*click)(); };
  }

  ShowPage(1);
  FormCreate();
}

TForm1::~TForm1() {
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (font_) DeleteObject(font_);
}

void TForm1::BuildPage1() {
  const Place page{Panel[1]->hwnd(), 0, 0, font_};
  const Box kinds_box{8, 2, 513, 114};
  const Place kinds = page.In(kinds_box);
  const auto& table_kinds = pokunari::TableKinds();
  const Box kind_groups[] = {{8, 16, 160, 92}, {176, 16, 160, 92}, {344, 16, 161, 92}};
  const wchar_t* const kind_captions[] = {L"東風荘", L"第二東風荘", L"第三東風荘"};
  for (int g = 0; g < 3; ++g) {
    const Place in = kinds.In(kind_groups[g]);
    const int first = 1 + 5 * g, last = g < 2 ? first + 4 : pokunari::kTableKindCount;
    for (int k = first; k <= last; ++k) {
      const std::wstring caption = Wide(table_kinds[static_cast<std::size_t>(k - 1)].caption);
      CheckBox[k] = Make<win::CheckBox>(in.At({10, 16 + 15 * (k - first), 145, 16}, caption));
    }
    GroupBox[1 + g] = Framed(Make<win::GroupBox>(kinds.At(kind_groups[g], kind_captions[g])));
  }
  GroupBox[5] = Framed(Make<win::GroupBox>(page.At(kinds_box, L"対戦・卓種類")));

  const Box names_box{8, 118, 268, 126};
  const Place names = page.In(names_box);
  for (int i = 0; i < 8; ++i) {
    Edit[2 + i] = Make<win::Edit>(names.At({i < 4 ? 8 : 136, 18 + 22 * (i % 4), 124, 20}, L"/未使用"));
  }
  CheckBox[16] = Make<win::CheckBox>(names.At({8, 105, 250, 17}, L"任意のユーザー名"));
  GroupBox[7] = Framed(Make<win::GroupBox>(page.At(names_box, L"ユーザー名")));

  const Box other_box{282, 118, 239, 44};
  const Place other = page.In(other_box);
  Edit[1] = Make<win::Edit>(other.At({8, 17, 118, 20}, L"キーワード", false));
  ComboBox1 = Make<win::ComboBox>(other.At({132, 16, 99, 20}, {}, false),
                                  std::initializer_list<std::wstring_view>{L"含まれない", L"含まれる"}, 0);
  GroupBox[4] = Framed(Make<win::GroupBox>(page.At(other_box, L"その他")));

  const Box period_box{282, 164, 239, 80};
  const Place period = page.In(period_box);
  DateTimePicker1 = Make<win::DatePicker>(period.At({8, 18, 100, 22}), 17, 19, 4);
  Label[1] = Make<win::Label>(period.At({112, 21, 14, 16}, L"～"));
  DateTimePicker2 = Make<win::DatePicker>(period.At({130, 18, 100, 22}), 17, 19, 17);
  DateTimePicker1->SetDay(2001, 6, 14);
  DateTimePicker2->SetDay(2001, 6, 14);
  CheckBox[15] = Make<win::CheckBox>(period.At({8, 50, 120, 17}, L"全期間"));
  GroupBox[6] = Framed(Make<win::GroupBox>(page.At(period_box, L"期間")));

  const Box files_box{8, 248, 340, 90};
  const Place files = page.In(files_box);
  Label[2] = Make<win::Label>(files.At({8, 24, 48, 16}, L"mjscore"));
  Edit[10] = Make<win::Edit>(files.At({60, 21, 212, 20}, kDefaultLog), true);
  Button[5] = Make<win::Button>(files.At({278, 20, 54, 22}, L"参照"));
  Label[3] = Make<win::Label>(files.At({8, 58, 48, 16}, L"保存先"));
  Edit[11] = Make<win::Edit>(files.At({60, 55, 212, 20}, kDefaultOutput), true);
  Button[6] = Make<win::Button>(files.At({278, 54, 54, 22}, L"参照"));
  GroupBox[8] = Framed(Make<win::GroupBox>(page.At(files_box, L"ファイル")));

  const Box options_box{354, 248, 167, 44};
  CheckBox[17] = Make<win::CheckBox>(page.In(options_box).At({8, 19, 155, 17}, L"途中終了はコピーしない"));
  GroupBox[9] = Framed(Make<win::GroupBox>(page.At(options_box, L"オプション")));
  Button[7] = Make<win::Button>(page.At({354, 298, 167, 40}, L"分割"));
}

void TForm1::BuildPage2() {
  const Place page{Panel[2]->hwnd(), 0, 0, font_};
  const Box log_box{8, 4, 513, 74};
  const Place log = page.In(log_box);
  Edit[12] = Make<win::Edit>(log.At({8, 18, 434, 20}, kDefaultLog), true);
  Button[8] = Make<win::Button>(log.At({450, 17, 55, 22}, L"参照"));
  Button[9] = Make<win::Button>(log.At({8, 44, 220, 24}, L"上の mjscore の試合数をチェック"));
  Edit[13] = Make<win::Edit>(log.At({236, 46, 90, 20}, L"0"));
  GroupBox[10] = Framed(Make<win::GroupBox>(page.At(log_box, L"mjscore")));

  const Box save_box{8, 82, 330, 86};
  const Place save = page.In(save_box);
  Edit[14] = Make<win::Edit>(save.At({8, 20, 250, 20}, kDefaultOutput), true);
  Button[10] = Make<win::Button>(save.At({266, 19, 56, 22}, L"参照"));
  Label[4] = Make<win::Label>(save.At({8, 55, 206, 16}, L"１つのファイルに保存される試合数＝"));
  Edit[15] = Make<win::Edit>(save.At({216, 52, 70, 20}, L"1000"));
  GroupBox[11] = Framed(Make<win::GroupBox>(page.At(save_box, L"保存")));

  const Box run_box{344, 82, 177, 86};
  const Place run = page.In(run_box);
  Label[6] = Make<win::Label>(run.At({8, 18, 160, 16}, L"作成されるファイルの数"));
  Label[7] = Make<win::Label>(run.At({8, 34, 160, 16}, L"（＝試合数/分割試合数）"));
  Button[11] = Make<win::Button>(run.At({8, 54, 161, 26}, L"分割実行"));
  GroupBox[12] = Framed(Make<win::GroupBox>(page.At(run_box, L"分割実行")));

  Memo[1] = Make<win::Memo>(page.At({8, 174, 513, 163}, Lines(pokunari::SizeTableNote())), true);
}

void TForm1::BuildPage3() {
  const Place page{Panel[3]->hwnd(), 0, 0, font_};
  const struct {
    int group, edit, choose, check;
    const wchar_t* caption;
    const wchar_t* text;
  } inputs[] = {{13, 16, 13, 16, L"結合mjscore1", kDefaultLog.c_str()}, {14, 17, 14, 17, L"結合mjscore2", L""}};
  for (int i = 0; i < 2; ++i) {
    const auto& input = inputs[i];
    const Box box{8, 4 + 54 * i, 513, 50};
    const Place in = page.In(box);
    Edit[input.edit] = Make<win::Edit>(in.At({8, 19, 336, 20}, input.text), true);
    Button[input.choose] = Make<win::Button>(in.At({350, 18, 56, 22}, L"参照"));
    Button[input.check] = Make<win::Button>(in.At({412, 18, 93, 22}, L"正規順チェック"));
    GroupBox[input.group] = Framed(Make<win::GroupBox>(page.At(box, input.caption)));
  }
  const Box save_box{8, 112, 513, 50};
  Edit[18] = Make<win::Edit>(page.In(save_box).At({8, 19, 336, 20}), true);
  Button[15] = Make<win::Button>(page.In(save_box).At({350, 18, 56, 22}, L"参照"));
  GroupBox[15] = Framed(Make<win::GroupBox>(page.At(save_box, L"保存先")));
  const Box merge_box{8, 166, 513, 50};
  Button[12] = Make<win::Button>(page.In(merge_box).At({8, 17, 497, 26}, L"mjscore結合実行"));
  GroupBox[16] = Framed(Make<win::GroupBox>(page.At(merge_box, L"mjscore結合")));
  Memo[2] = Make<win::Memo>(page.At({8, 222, 513, 115}, Lines(pokunari::MergeNote())), false);
}

void TForm1::BuildPage4() {
  const Place page{Panel[4]->hwnd(), 0, 0, font_};
  const Box load_box{8, 4, 513, 76};
  const Place load = page.In(load_box);
  Edit[19] = Make<win::Edit>(load.At({8, 19, 434, 20}, kDefaultLog), true);
  Button[18] = Make<win::Button>(load.At({450, 18, 55, 22}, L"参照"));
  Label[5] = Make<win::Label>(load.At({8, 50, 20, 16}, L"HN"));
  Edit[21] = Make<win::Edit>(load.At({32, 47, 150, 20}));
  GroupBox[17] = Framed(Make<win::GroupBox>(page.At(load_box, L"ロードファイル　＆　置換対象ＨＮ")));

  const Box save_box{8, 84, 513, 76};
  const Place save = page.In(save_box);
  Edit[20] = Make<win::Edit>(save.At({8, 19, 434, 20}, kDefaultOutput), true);
  Button[19] = Make<win::Button>(save.At({450, 18, 55, 22}, L"参照"));
  Label[8] = Make<win::Label>(save.At({8, 50, 20, 16}, L"HN"));
  Edit[22] = Make<win::Edit>(save.At({32, 47, 150, 20}));
  GroupBox[18] = Framed(Make<win::GroupBox>(page.At(save_box, L"セーブファイル　＆　置換ＨＮ")));

  const Box run_box{8, 164, 513, 50};
  Button[20] = Make<win::Button>(page.In(run_box).At({8, 17, 497, 26}, L"ＨＮ 置換"));
  GroupBox[19] = Framed(Make<win::GroupBox>(page.At(run_box, L"ＨＮ　置換")));
  Memo[3] = Make<win::Memo>(page.At({8, 220, 513, 117}, Lines(pokunari::RenameNote())), false);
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
  std::wstring appdata;
  PWSTR known = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known))) appdata = known;
  CoTaskMemFree(known);
  return SettingsFileFor(folder, appdata);
}

RECT TForm1::PlaceWithin(const RECT& available, SIZE frame, POINT wanted) {
  const pokunari::Place at = pokunari::PlaceWithin(available.left, available.top, available.right, available.bottom,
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
                                {win::Scale(187), win::Scale(128)});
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
      if (running_) return 0;  // closing waits for the running operation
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

void TForm1::FormCreate() {
  pokunari::SplitPageFields fields = SplitPage();
  try {
    pokunari::LoadSplitPage(Narrow(settings_file_), fields, textlog::Now());
  } catch (const textlog::Failure& failure) {
    SetSplitPage(fields);  // what was read so far stays
    MessageBoxes::Error(hwnd_, Wide(failure.message()));
    return;
  }
  SetSplitPage(fields);
}

pokunari::SplitPageFields TForm1::SplitPage() const {
  pokunari::SplitPageFields fields;
  fields.input_path = Cp932Text(Edit[10]);
  fields.output_path = Cp932Text(Edit[11]);
  fields.period_start = DateTimePicker1->Value();
  fields.period_end = DateTimePicker2->Value();
  for (int i = 0; i < pokunari::kUserNameCount; ++i) fields.names[static_cast<std::size_t>(i)] = Cp932Text(Edit[2 + i]);
  return fields;
}

void TForm1::SetSplitPage(const pokunari::SplitPageFields& fields) {
  Edit[10]->SetText(FromCp932(fields.input_path));
  Edit[11]->SetText(FromCp932(fields.output_path));
  DateTimePicker1->SetDay(fields.period_start);
  DateTimePicker2->SetDay(fields.period_end);
  for (int i = 0; i < pokunari::kUserNameCount; ++i) {
    Edit[2 + i]->SetText(FromCp932(fields.names[static_cast<std::size_t>(i)]));
  }
}

void TForm1::ShowPage(int page) {
  for (int i = 1; i <= 4; ++i) {
    ShowWindow(Panel[i]->hwnd(), i == page ? SW_SHOW : SW_HIDE);
    // The shown page's button looks pressed.
    SendMessageW(Button[i]->hwnd(), BM_SETSTATE, i == page, 0);
  }
}

void TForm1::Button1Click() { ShowPage(1); }
void TForm1::Button2Click() { ShowPage(2); }
void TForm1::Button3Click() { ShowPage(3); }
void TForm1::Button4Click() { ShowPage(4); }

void TForm1::Choose(OpenDialog& dialog, win::Edit* field, bool propose_field, OpenDialog::Purpose purpose) {
  if (propose_field) dialog.FileName = field->Text();
  if (dialog.Execute(hwnd_, purpose)) field->SetText(dialog.FileName);
}

// Log fields open a file; output fields save one.
void TForm1::Button5Click() { Choose(OpenDialog1, Edit[10], true, OpenDialog::Purpose::kOpen); }
void TForm1::Button6Click() { Choose(OpenDialog2, Edit[11], true, OpenDialog::Purpose::kSave); }
void TForm1::Button8Click() { Choose(OpenDialog1, Edit[12], false, OpenDialog::Purpose::kOpen); }
void TForm1::Button10Click() { Choose(OpenDialog1, Edit[14], false, OpenDialog::Purpose::kSave); }
void TForm1::Button13Click() { Choose(OpenDialog1, Edit[16], false, OpenDialog::Purpose::kOpen); }
void TForm1::Button14Click() { Choose(OpenDialog1, Edit[17], false, OpenDialog::Purpose::kOpen); }
void TForm1::Button15Click() { Choose(OpenDialog1, Edit[18], false, OpenDialog::Purpose::kSave); }
void TForm1::Button18Click() { Choose(OpenDialog1, Edit[19], false, OpenDialog::Purpose::kOpen); }
void TForm1::Button19Click() { Choose(OpenDialog1, Edit[20], false, OpenDialog::Purpose::kSave); }

void TForm1::Tell(const std::string& text) {
  MessageBoxes::Info(running_ ? running_->Owner() : hwnd_, Wide(text));
}

void TForm1::Run(const std::wstring& name, const std::function<void(pokunari::Progress*)>& operation) {
  if (running_) return;  // one at a time
  std::wstring failure;
  bool stopped = false;
  const HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  {
    OperationProgress progress(hwnd_, font_, name);
    running_ = &progress;
    try {
      operation(&progress);
    } catch (const textlog::Stopped&) {
      stopped = true;
    } catch (const textlog::Failure& f) {
      failure = Wide(f.message());
    } catch (const std::exception& e) {
      failure = Wide(e.what());
    }
  }  // what came meanwhile is dropped while the operation still counts as running
  running_ = nullptr;
  SetCursor(before);
  // Stopped by the user: said once, as a message rather than an error.
  if (stopped) MessageBoxes::Info(hwnd_, Wide(textlog::Stopped().message()));
  if (!failure.empty()) MessageBoxes::Error(hwnd_, failure);
}

void TForm1::Button7Click() {
  Run(L"条件分割", [this](pokunari::Progress* progress) {
    pokunari::SplitRequest request;
    request.input_path = PathBytes(Edit[10]);
    request.output_path = PathBytes(Edit[11]);
    for (int k = 1; k <= pokunari::kTableKindCount; ++k) {
      request.kinds[static_cast<std::size_t>(k - 1)] = CheckBox[k]->Checked();
    }
    for (int i = 0; i < pokunari::kUserNameCount; ++i) request.names[static_cast<std::size_t>(i)] = NameBytes(Edit[2 + i]);
    request.any_user = CheckBox[16]->Checked();
    request.period_start = DateTimePicker1->Value();
    request.period_end = DateTimePicker2->Value();
    request.whole_period = CheckBox[15]->Checked();
    request.complete_only = CheckBox[17]->Checked();

    WindowSink sink(this);
    pokunari::RunSplitPage(request, SplitPage(), Narrow(settings_file_), sink, progress);
  });
}

void TForm1::Button9Click() {
  Run(L"試合数チェック", [this](pokunari::Progress* progress) {
    Edit[13]->SetText(std::to_wstring(pokunari::CountGames(PathBytes(Edit[12]), -1, progress)));
  });
}

void TForm1::Button11Click() {
  Run(L"試合数分割", [this](pokunari::Progress* progress) {
    WindowSink sink(this);
    pokunari::SplitByCount(Cp932Text(Edit[13]), Cp932Text(Edit[15]), PathBytes(Edit[14]), PathBytes(Edit[12]), sink,
                           progress);
  });
}

void TForm1::Button12Click() {
  Run(L"mjscore結合", [this](pokunari::Progress* progress) {
    WindowSink sink(this);
    pokunari::MergeScoreLogs(PathBytes(Edit[16]), PathBytes(Edit[17]), PathBytes(Edit[18]), sink, progress);
  });
}

void TForm1::Button16Click() {
  Run(L"正規順チェック", [this](pokunari::Progress* progress) {
    WindowSink sink(this);
    pokunari::CheckOrder(PathBytes(Edit[16]), sink, progress);
  });
}

void TForm1::Button17Click() {
  Run(L"正規順チェック", [this](pokunari::Progress* progress) {
    WindowSink sink(this);
    pokunari::CheckOrder(PathBytes(Edit[17]), sink, progress);
  });
}

void TForm1::Button20Click() {
  Run(L"ＨＮ 置換", [this](pokunari::Progress* progress) {
    WindowSink sink(this);
    pokunari::ReplaceHandleName(NameBytes(Edit[21]), NameBytes(Edit[22]), PathBytes(Edit[19]), PathBytes(Edit[20]), sink,
                                progress);
  });
}
