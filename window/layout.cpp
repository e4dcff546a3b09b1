/*
 * Describes the whole window as one flat list of controls and supplies its fixed texts. The first
 * call of Layout() builds the list from constant tables plus check boxes generated from
 * TableKinds(), and later calls share it. Entries name their page and group by number, so tables,
 * numbering and build order must stay in step. Note() picks the lines of a memo, and PlaceWithin()
 * stands alone as a clamp for a rectangle.
 */
#include "window/layout.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "operations/conditional_split.h"

namespace pokunari {
namespace {

// One entry is one line of the memo. A mix of half-width and full-width spaces holds the columns
// apart, so a changed figure must keep the width it had.
const char* const kSizeTable[] = {
    "　　　　　＝＝＝＝東風戦＝＝＝＝　　　＝＝＝＝東南戦＝＝＝＝",
    "試合数  ファイルサイズ LZH圧縮    ファイルサイズ　LZH圧縮",
    "   100　　 0.51 ＭＢ　 0.16 ＭＢ　　 0.76 ＭＢ　 0.24 ＭＢ",
    "   200　　 1.02 ＭＢ　 0.32 ＭＢ　　 1.52 ＭＢ　 0.48 ＭＢ",
    "   300　　 1.53 ＭＢ　 0.48 ＭＢ　　 2.28 ＭＢ　 0.72 ＭＢ",
    "   400　　 2.04 ＭＢ　 0.64 ＭＢ　　 3.04 ＭＢ　 0.96 ＭＢ",
    "   500　　 2.54 ＭＢ　 0.80 ＭＢ　　 3.80 ＭＢ　 1.20 ＭＢ",
    "   600　　 3.06 ＭＢ　 0.96 ＭＢ　　 4.56 ＭＢ　 1.44 ＭＢ",
    "   700　　 3.57 ＭＢ　 1.12 ＭＢ　　 5.32 ＭＢ　 1.68 ＭＢ",
    "   800　　 4.08 ＭＢ　 1.26 ＭＢ　　 6.08 ＭＢ　 1.92 ＭＢ",
    "   900　　 4.59 ＭＢ　 1.44 ＭＢ　　 6.84 ＭＢ　 2.16 ＭＢ",
    "  1000　　 5.10 ＭＢ　 1.60 ＭＢ　　 7.60 ＭＢ　 2.40 ＭＢ",
    "  2000　　10.20 ＭＢ　 3.20 ＭＢ　　15,20 ＭＢ　 4.80 ＭＢ",
};

// An empty entry gives a blank line. Note() takes the line count from the array itself, but the
// memo's height in kPages2To4 is a fixed number and has to fit an added line.
const char* const kMergeNote[] = {
    "　=====必読=====",
    "",
    "　・　２つのmjscoreには、なんら改変をしません。",
    "　・　２つのmjscoreが正規順序（日付順）であることが必要です。",
    "　　（正規順チェックは行って下さい。エラーがあった場合は、エラーの出た日時を表示します。）",
    "　・　同一日時に開始された試合は、重複しないようにコピーします。",
    "",
    "　・　ご意見、ご要望、ご質問、不具合（バグ）報告等はＨＰまでお願いします。",
};

const char* const kRenameNote[] = {
    "　=====必読=====",
    "",
    "　東風荘ＨＮに使えないもの",
    "　「半角の\"'.\\<>、半角スペース、全角スペース」",
    "　（ソ、表、能などの全角文字は使えます）",
    "",
    "　使えないものがあると注意しますが、置換はします。",
    "　置換前のＨＮが空のときは置換しません（置換後も空ならそのままコピーします）。",
    "　mjscore.txt そのものを置換するときは、東風荘を閉じてからにしてください。",
};

using K = ControlKind;

// The table kinds' check boxes come right before the other check boxes.
static_assert(kFirstTableKindCheckBox + kTableKindCount == kWholePeriodCheckBox);
// kPage1Rest writes out the user name fields by hand, from kFirstUserNameEdit to + 7, so a change
// of kUserNameCount needs matching entries there too.
static_assert(kLastUserNameEdit - kFirstUserNameEdit + 1 == kUserNameCount);

// The pages' controls; the table kinds' check boxes are added from
// TableKinds().
constexpr ControlSpec kPage1[] = {
    {K::kGroupBox, 5, kSplitPage, 0, {8, 2, 513, 114}, "対戦・卓種類"},
    {K::kGroupBox, 1, kSplitPage, 5, {8, 16, 160, 92}, ""},  // captions: the kinds' groups
    {K::kGroupBox, 2, kSplitPage, 5, {176, 16, 160, 92}, ""},
    {K::kGroupBox, 3, kSplitPage, 5, {344, 16, 161, 92}, ""},
};
// Kept apart from kPage1 so that the generated check boxes can go between the two. A rectangle is
// left, top, width and height, counted from the enclosing group, or from the page when the group
// is 0: the button at 278 in group 8, which itself starts at 8, stands 286 from the page's left
// edge.
constexpr ControlSpec kPage1Rest[] = {
    {K::kGroupBox, 7, kSplitPage, 0, {8, 118, 268, 126}, "ユーザー名"},
    {K::kEdit, kFirstUserNameEdit, kSplitPage, 7, {8, 18, 124, 20}},
    {K::kEdit, kFirstUserNameEdit + 1, kSplitPage, 7, {8, 40, 124, 20}},
    {K::kEdit, kFirstUserNameEdit + 2, kSplitPage, 7, {8, 62, 124, 20}},
    {K::kEdit, kFirstUserNameEdit + 3, kSplitPage, 7, {8, 84, 124, 20}},
    {K::kEdit, kFirstUserNameEdit + 4, kSplitPage, 7, {136, 18, 124, 20}},
    {K::kEdit, kFirstUserNameEdit + 5, kSplitPage, 7, {136, 40, 124, 20}},
    {K::kEdit, kFirstUserNameEdit + 6, kSplitPage, 7, {136, 62, 124, 20}},
    {K::kEdit, kFirstUserNameEdit + 7, kSplitPage, 7, {136, 84, 124, 20}},
    {K::kCheckBox, kAnyUserCheckBox, kSplitPage, 7, {8, 105, 250, 17}, "任意のユーザー名"},
    {K::kGroupBox, 4, kSplitPage, 0, {282, 118, 239, 44}, "その他"},
    {K::kEdit, kKeywordEdit, kSplitPage, 4, {8, 17, 118, 20}, "キーワード"},  // the caption shows grey while the field is empty
    {K::kComboBox, kKeywordChoiceComboBox, kSplitPage, 4, {132, 17, 99, 20}},
    {K::kGroupBox, 6, kSplitPage, 0, {282, 164, 239, 80}, "期間"},
    {K::kDatePicker, kPeriodStartPicker, kSplitPage, 6, {8, 18, 100, 22}},
    {K::kLabel, kPeriodLabel, kSplitPage, 6, {112, 21, 14, 16}, "～"},
    {K::kDatePicker, kPeriodEndPicker, kSplitPage, 6, {130, 18, 100, 22}},
    {K::kCheckBox, kWholePeriodCheckBox, kSplitPage, 6, {8, 50, 120, 17}, "全期間"},
    {K::kGroupBox, 8, kSplitPage, 0, {8, 248, 340, 90}, "ファイル"},
    {K::kLabel, kSplitLogLabel, kSplitPage, 8, {8, 24, 48, 16}, "mjscore"},
    {K::kPathEdit, kSplitLogEdit, kSplitPage, 8, {60, 21, 212, 20}},
    {K::kButton, kSplitLogBrowseButton, kSplitPage, 8, {278, 20, 54, 22}, "参照"},
    {K::kLabel, kSplitOutputLabel, kSplitPage, 8, {8, 58, 48, 16}, "保存先"},
    {K::kPathEdit, kSplitOutputEdit, kSplitPage, 8, {60, 55, 212, 20}},
    {K::kButton, kSplitOutputBrowseButton, kSplitPage, 8, {278, 54, 54, 22}, "参照"},
    {K::kGroupBox, 9, kSplitPage, 0, {354, 248, 167, 44}, "オプション"},
    {K::kCheckBox, kCompleteOnlyCheckBox, kSplitPage, 9, {8, 19, 155, 17}, "途中終了はコピーしない"},
    {K::kButton, kSplitButton, kSplitPage, 0, {354, 298, 167, 40}, "分割"},
};
// Group numbers run on from page 1, as the lookup in accessible_names.cpp matches kind and number
// without the page and takes the first hit. A new control needs a number unused by its kind in the
// whole window, with kEdit and kPathEdit counted as one kind.
constexpr ControlSpec kPages2To4[] = {
    {K::kGroupBox, 10, kByCountPage, 0, {8, 4, 513, 74}, "mjscore"},
    {K::kPathEdit, kByCountLogEdit, kByCountPage, 10, {8, 18, 434, 20}},
    {K::kButton, kByCountLogBrowseButton, kByCountPage, 10, {450, 17, 55, 22}, "参照"},
    {K::kButton, kCountGamesButton, kByCountPage, 10, {8, 44, 220, 24}, "上の mjscore の試合数をチェック"},
    {K::kEdit, kGameCountEdit, kByCountPage, 10, {236, 46, 90, 20}},
    {K::kGroupBox, 11, kByCountPage, 0, {8, 80, 330, 83}, "保存"},
    {K::kPathEdit, kByCountOutputEdit, kByCountPage, 11, {8, 20, 250, 20}},
    {K::kButton, kByCountOutputBrowseButton, kByCountPage, 11, {266, 19, 56, 22}, "参照"},
    {K::kLabel, kGamesPerFileLabel, kByCountPage, 11, {8, 55, 206, 16}, "１つのファイルに保存される試合数＝"},
    {K::kEdit, kGamesPerFileEdit, kByCountPage, 11, {216, 52, 70, 20}},
    {K::kGroupBox, 12, kByCountPage, 0, {344, 80, 177, 83}, "分割実行"},
    {K::kLabel, kFileCountLabel, kByCountPage, 12, {8, 18, 160, 16}, "作成されるファイルの数"},
    {K::kLabel, kFileCountFormulaLabel, kByCountPage, 12, {8, 34, 160, 16}, "（＝試合数/分割試合数）"},
    {K::kButton, kSplitByCountButton, kByCountPage, 12, {8, 54, 161, 26}, "分割実行"},
    // The notes are as tall as their lines at any scale, in the taller
    // lines of the font Wine shows for the window's.
    {K::kMemo, kSizeTableMemo, kByCountPage, 0, {8, 166, 513, 177}},

    {K::kGroupBox, 13, kMergePage, 0, {8, 4, 513, 50}, "結合mjscore1"},
    {K::kPathEdit, kMergeLog1Edit, kMergePage, 13, {8, 19, 336, 20}},
    {K::kButton, kMergeLog1BrowseButton, kMergePage, 13, {350, 18, 56, 22}, "参照"},
    {K::kButton, kCheckOrder1Button, kMergePage, 13, {412, 18, 93, 22}, "正規順チェック"},
    {K::kGroupBox, 14, kMergePage, 0, {8, 58, 513, 50}, "結合mjscore2"},
    {K::kPathEdit, kMergeLog2Edit, kMergePage, 14, {8, 19, 336, 20}},
    {K::kButton, kMergeLog2BrowseButton, kMergePage, 14, {350, 18, 56, 22}, "参照"},
    {K::kButton, kCheckOrder2Button, kMergePage, 14, {412, 18, 93, 22}, "正規順チェック"},
    {K::kGroupBox, 15, kMergePage, 0, {8, 112, 513, 50}, "保存先"},
    {K::kPathEdit, kMergeOutputEdit, kMergePage, 15, {8, 19, 336, 20}},
    {K::kButton, kMergeOutputBrowseButton, kMergePage, 15, {350, 18, 56, 22}, "参照"},
    {K::kGroupBox, 16, kMergePage, 0, {8, 166, 513, 50}, "mjscore結合"},
    {K::kButton, kMergeButton, kMergePage, 16, {8, 17, 497, 26}, "mjscore結合実行"},
    {K::kMemo, kMergeNoteMemo, kMergePage, 0, {8, 222, 513, 115}},

    {K::kGroupBox, 17, kRenamePage, 0, {8, 4, 513, 76}, "ロードファイル　＆　置換対象ＨＮ"},
    {K::kPathEdit, kRenameLogEdit, kRenamePage, 17, {8, 19, 434, 20}},
    {K::kButton, kRenameLogBrowseButton, kRenamePage, 17, {450, 18, 55, 22}, "参照"},
    {K::kLabel, kOldNameLabel, kRenamePage, 17, {8, 50, 20, 16}, "HN"},
    {K::kEdit, kOldNameEdit, kRenamePage, 17, {32, 47, 150, 20}},
    {K::kGroupBox, 18, kRenamePage, 0, {8, 84, 513, 76}, "セーブファイル　＆　置換ＨＮ"},
    {K::kPathEdit, kRenameOutputEdit, kRenamePage, 18, {8, 19, 434, 20}},
    {K::kButton, kRenameOutputBrowseButton, kRenamePage, 18, {450, 18, 55, 22}, "参照"},
    {K::kLabel, kNewNameLabel, kRenamePage, 18, {8, 50, 20, 16}, "HN"},
    {K::kEdit, kNewNameEdit, kRenamePage, 18, {32, 47, 150, 20}},
    {K::kGroupBox, 19, kRenamePage, 0, {8, 164, 513, 50}, "ＨＮ　置換"},
    {K::kButton, kRenameButton, kRenamePage, 19, {8, 17, 497, 26}, "ＨＮ 置換"},
    {K::kMemo, kRenameNoteMemo, kRenamePage, 0, {8, 218, 513, 124}},
};

// Entry i - 1 belongs to page i, so the order must follow the page numbers, with a caption for
// each of the kPanels pages.
const char* const kPageCaptions[] = {"条件分割", "試合数分割", "mjscore 結合", "HN 置換"};

std::vector<ControlSpec> MakeLayout() {
  std::vector<ControlSpec> all;
  // The page buttons in a row above the pages; a page under each.
  for (int i = 1; i <= kPanels; ++i) all.push_back({K::kButton, i, 0, 0, {88 * (i - 1), 0, 89, 25}, kPageCaptions[i - 1]});
  // A panel has the same number as its page button, which is how its accessible name is found. The
  // panels start at 24 while the buttons reach down to 25, so the two overlap by one unit.
  for (int i = 1; i <= kPanels; ++i) all.push_back({K::kPanel, i, 0, 0, {0, 24, kFormWidth, 345}});
  all.insert(all.end(), std::begin(kPage1), std::end(kPage1));
  // The kinds' groups take their captions from the kinds, and so do the
  // check boxes in them: five a group, the last group the rest.
  const auto& kinds = TableKinds();
  // Index 8 is group box 5, after four page buttons and four panels, so 9 to 11 are the kinds'
  // boxes; an entry added earlier shifts them. The captions come from kinds 0, 5 and 10 and, as
  // bare pointers, need zero-terminated text that outlives the layout.
  for (int g = 0; g < 3; ++g) all[8 + 1 + static_cast<std::size_t>(g)].caption = kinds[5 * static_cast<std::size_t>(g)].group.data();
  for (int k = 0; k < kTableKindCount; ++k) {
    // Kind 7 gives group 1 and row 2, so it lands in group box 2 with its top at 16 + 30 = 46. The
    // cap at 2 keeps any kind from 15 on in the third box.
    const int group = std::min(k / 5, 2);
    const int row = k - 5 * group;
    all.push_back({K::kCheckBox, kFirstTableKindCheckBox + k, kSplitPage, 1 + group, {10, 16 + 15 * row, 145, 16},
                   kinds[static_cast<std::size_t>(k)].caption.data()});
  }
  all.insert(all.end(), std::begin(kPage1Rest), std::end(kPage1Rest));
  all.insert(all.end(), std::begin(kPages2To4), std::end(kPages2To4));
  return all;
}

}  // namespace

const char* const kWindowTitle =
    "ぽくなりくん vol.10"
    "                                                                    "
    "もりのおと";

std::span<const ControlSpec> Layout() {
  // Never changed once built, so spans and pointers to single entries, such as the label in
  // AccessibleName::named_by, stay valid while the program runs.
  static const std::vector<ControlSpec> layout = MakeLayout();
  return layout;
}

std::span<const char* const> Note(int memo) {
  switch (memo) {
    case kSizeTableMemo:
      return kSizeTable;
    case kMergeNoteMemo:
      return kMergeNote;
    // Any number but the two above gets the rename page's note, so a new memo needs a case of its
    // own.
    default:
      return kRenameNote;
  }
}

// Pulls the rectangle inside the right and bottom edges first and applies left and top last, so
// these win when it is too large. With left 0, right 100 and x 90, a width of 30 gives min(90, 70)
// = 70, while a width of 120 gives -20 and then 0.
ScreenPoint PlaceWithin(int left, int top, int right, int bottom, int width, int height, int x, int y) {
  return {std::max(left, std::min(x, right - width)), std::max(top, std::min(y, bottom - height))};
}

}  // namespace pokunari
