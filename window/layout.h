// What the window looks like, whatever draws it: its title, every control of
// its four pages with its place and caption, and the pages' notes. The Qt
// window and the Win32 one each make their own controls from this table.
#pragma once

#include <span>

namespace pokunari {

// The window's caption (UTF-8) and the size inside its frame.
extern const char* const kWindowTitle;
inline constexpr int kFormWidth = 529, kFormHeight = 369;
// Where the window wants to open, before it is moved onto its screen.
inline constexpr int kFormLeft = 187, kFormTop = 128;

// How many controls of each kind the window has, numbered from 1 (Button1
// .. Button20, ...); the windows' and the form's arrays are sized by them,
// index 0 unused.
inline constexpr int kButtons = 20, kEdits = 22, kCheckBoxes = 17, kPanels = 4, kGroupBoxes = 19, kMemos = 3,
                     kLabels = 8;

// The controls' numbers by what the controls are; `using namespace
// pokunari::control_names` brings in these names alone.
inline namespace control_names {

// The pages (Panel1 .. Panel4), one per operation; Button1 .. Button4 show
// them, each the page of its own number.
inline constexpr int kSplitPage = 1;    // 条件分割: the conditional split
inline constexpr int kByCountPage = 2;  // 試合数分割: the split by count
inline constexpr int kMergePage = 3;    // mjscore 結合: the merge
inline constexpr int kRenamePage = 4;   // HN 置換: the handle-name replacement
inline constexpr int kSplitPageButton = kSplitPage, kByCountPageButton = kByCountPage, kMergePageButton = kMergePage,
                     kRenamePageButton = kRenamePage;

// The other buttons (Button<n>), by what they do; a 参照 chooses the file of
// the field it is named after.
inline constexpr int kSplitLogBrowseButton = 5;        // page 1, 参照 of the log
inline constexpr int kSplitOutputBrowseButton = 6;     // page 1, 参照 of 保存先
inline constexpr int kSplitButton = 7;                 // 分割
inline constexpr int kByCountLogBrowseButton = 8;      // page 2, 参照 of the log
inline constexpr int kCountGamesButton = 9;            // 上の mjscore の試合数をチェック
inline constexpr int kByCountOutputBrowseButton = 10;  // page 2, 参照 of 保存
inline constexpr int kSplitByCountButton = 11;         // 分割実行
inline constexpr int kMergeButton = 12;                // mjscore結合実行
inline constexpr int kMergeLog1BrowseButton = 13;      // 参照 of 結合mjscore1
inline constexpr int kMergeLog2BrowseButton = 14;      // 参照 of 結合mjscore2
inline constexpr int kMergeOutputBrowseButton = 15;    // page 3, 参照 of 保存先
inline constexpr int kCheckOrder1Button = 16;          // 正規順チェック of 結合mjscore1
inline constexpr int kCheckOrder2Button = 17;          // 正規順チェック of 結合mjscore2
inline constexpr int kRenameLogBrowseButton = 18;      // 参照 of ロードファイル
inline constexpr int kRenameOutputBrowseButton = 19;   // 参照 of セーブファイル
inline constexpr int kRenameButton = 20;               // ＨＮ 置換

// The fields (Edit<n>), by what they hold.
inline constexpr int kKeywordEdit = 1;         // page 1, キーワード
inline constexpr int kFirstUserNameEdit = 2;   // page 1, ユーザー名: Edit2 ..
inline constexpr int kLastUserNameEdit = 9;    // .. Edit9
inline constexpr int kSplitLogEdit = 10;       // page 1, the log (mjscore)
inline constexpr int kSplitOutputEdit = 11;    // page 1, 保存先
inline constexpr int kByCountLogEdit = 12;     // page 2, the log (mjscore)
inline constexpr int kGameCountEdit = 13;      // page 2, the log's games as counted
inline constexpr int kByCountOutputEdit = 14;  // page 2, 保存: the pieces' name
inline constexpr int kGamesPerFileEdit = 15;   // page 2, games in each piece
inline constexpr int kMergeLog1Edit = 16;      // 結合mjscore1
inline constexpr int kMergeLog2Edit = 17;      // 結合mjscore2
inline constexpr int kMergeOutputEdit = 18;    // page 3, 保存先
inline constexpr int kRenameLogEdit = 19;      // ロードファイル
inline constexpr int kRenameOutputEdit = 20;   // セーブファイル
inline constexpr int kOldNameEdit = 21;        // the handle name replaced
inline constexpr int kNewNameEdit = 22;        // the handle name put in its place

// The check boxes (CheckBox<n>): first the table kinds, one each, in the
// order of TableKinds(), then the rest of page 1.
inline constexpr int kFirstTableKindCheckBox = 1;  // CheckBox1 .. CheckBox14
inline constexpr int kWholePeriodCheckBox = 15;    // 全期間
inline constexpr int kAnyUserCheckBox = 16;        // 任意のユーザー名
inline constexpr int kCompleteOnlyCheckBox = 17;   // 途中終了はコピーしない

// The period's ends (DateTimePicker1, DateTimePicker2) and the keyword's
// choice (ComboBox1).
inline constexpr int kPeriodStartPicker = 1, kPeriodEndPicker = 2;
inline constexpr int kKeywordChoiceComboBox = 1;

// The labels (Label<n>).
inline constexpr int kPeriodLabel = 1;             // ～, between the period's ends
inline constexpr int kSplitLogLabel = 2;           // mjscore
inline constexpr int kSplitOutputLabel = 3;        // 保存先
inline constexpr int kGamesPerFileLabel = 4;       // １つのファイルに保存される試合数＝
inline constexpr int kOldNameLabel = 5;            // HN, before the handle name replaced
inline constexpr int kFileCountLabel = 6;          // 作成されるファイルの数
inline constexpr int kFileCountFormulaLabel = 7;   // （＝試合数/分割試合数）
inline constexpr int kNewNameLabel = 8;            // HN, before the new handle name

// The notes (Memo<n>).
inline constexpr int kSizeTableMemo = 1, kMergeNoteMemo = 2, kRenameNoteMemo = 3;

}  // namespace control_names

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

enum class ControlKind {
  kPanel,       // a page; on the window
  kButton,
  kCheckBox,
  kGroupBox,
  kLabel,
  kEdit,        // a single-line field
  kPathEdit,    // a field for a path: takes a file dropped on it
  kMemo,        // read-only notes; `number` picks them (Note)
  kComboBox,    // "含まれない" / "含まれる"
  kDatePicker,  // DateTimePicker<number>
};

// One control: `number` as in its name (Button7, Edit10, ...), the page it
// stands on (0: the window itself), the group box it stands in (0: the
// page), its place in that parent's pixels at 96 dots per inch, its caption
// (UTF-8; for a field, empty, or the grey text it shows while empty: its
// text comes from the form), and whether it takes input.
struct ControlSpec {
  ControlKind kind;
  int number;
  int page;
  int group;
  Box box;
  const char* caption = "";
  bool enabled = true;
};

// Every control, parents before their children; a page's controls in the
// order the Tab key visits them.
std::span<const ControlSpec> Layout();

// The notes of Memo1 (the table of file sizes), Memo2 (the merge's notes)
// and Memo3 (the handle-name replacement's notes), one UTF-8 line each.
std::span<const char* const> Note(int memo);

// Where a window of `width` x `height` wanted at (`x`, `y`) goes: as far up
// and left as needed to lie wholly within the screen area from (`left`,
// `top`) to just before (`right`, `bottom`); a window larger than the area
// keeps its top left corner on it.
struct ScreenPoint {
  int x, y;
};
ScreenPoint PlaceWithin(int left, int top, int right, int bottom, int width, int height, int x, int y);

}  // namespace pokunari
