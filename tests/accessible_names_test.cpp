// What a screen reader calls the window's controls, without a toolkit.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "window/accessible_names.h"
#include "window/layout.h"

namespace {

using K = pokunari::ControlKind;
using namespace pokunari::control_names;

std::string Of(const pokunari::ControlSpec& c) {
  return std::to_string(static_cast<int>(c.kind)) + "/" + std::to_string(c.number);
}

// Every control has a name, and no two controls of a page that take input
// share one: a screen reader's list of a page's controls tells each from
// its twin (the two HN fields, the 参照 buttons, the kinds of two services).
TEST(AccessibleNames, EveryControlNamedAndNoTwoOfAPageAlike) {
  std::map<std::pair<int, std::string>, std::string> heard;
  for (const pokunari::ControlSpec& c : pokunari::Layout()) {
    const pokunari::AccessibleName name = pokunari::AccessibleNameOf(c.kind, c.number);
    EXPECT_FALSE(name.name.empty()) << Of(c);
    // A page's notes are not called as its button either; no description
    // says what the name says.
    if (!name.description.empty()) {
      EXPECT_EQ(name.name.find(name.description), std::string::npos) << Of(c);
    }
    if (!pokunari::TakesInput(c.kind) && c.kind != K::kMemo) continue;
    const auto [at, added] = heard.emplace(std::pair{c.page, name.name}, Of(c));
    EXPECT_TRUE(added) << Of(c) << " is called as " << at->second << ": " << name.name;
  }
}

// A date field holding no day says why as the split does.
TEST(AccessibleNames, ADateFieldThatIsNoDaySaysWhy) {
  EXPECT_EQ(pokunari::NotADayDescription("2016/02/30"), "'2016/02/30' は日付または時刻ではありません");
  EXPECT_EQ(pokunari::NotADayDescription("2016/  /  "), "'2016/  /  ' は日付または時刻ではありません");
}

TEST(AccessibleNames, TheCalendarsMonthAndDays) {
  EXPECT_EQ(pokunari::CalendarMonthName(2001, 6), "2001年6月");
  EXPECT_EQ(pokunari::CalendarMonthName(100, 12), "100年12月");
  EXPECT_EQ(pokunari::CalendarDayName(6, 14), "6月14日");
}

TEST(AccessibleNames, TheWindowWithoutItsPadding) {
  EXPECT_EQ(pokunari::AccessibleWindowName(), "ぽくなりくん vol.10 もりのおと");
}

// A control that names a field stands right before it, in its group: the
// Tab order Windows takes a field's label from.
TEST(AccessibleNames, ANamingControlComesRightBeforeItsField) {
  const auto layout = pokunari::Layout();
  int tied = 0;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const pokunari::AccessibleName name = pokunari::AccessibleNameOf(layout[i].kind, layout[i].number);
    if (!name.named_by) continue;
    ++tied;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(&layout[i - 1], name.named_by) << Of(layout[i]);
    EXPECT_EQ(name.named_by->page, layout[i].page);
    EXPECT_EQ(name.named_by->group, layout[i].group);
  }
  EXPECT_GT(tied, 0);
}

TEST(AccessibleNames, WhatEachKindOfControlIsCalled) {
  struct Case {
    K kind;
    int number;
    const char* name;
    const char* description;
    bool named_by;
  };
  const Case cases[] = {
      {K::kEdit, kSplitLogEdit, "mjscore", "ファイル", true},                     // its label
      {K::kEdit, kSplitOutputEdit, "保存先", "ファイル", true},
      {K::kEdit, kOldNameEdit, "HN（置換前）", "ロードファイル　＆　置換対象ＨＮ", true},  // its label says too little
      {K::kEdit, kNewNameEdit, "HN（置換後）", "セーブファイル　＆　置換ＨＮ", true},
      {K::kEdit, kGameCountEdit, "試合数", "mjscore", false},  // not the button beside it
      {K::kEdit, kByCountLogEdit, "mjscore", "", false},  // the group, the only other field in it (said once)
      {K::kEdit, kFirstUserNameEdit, "ユーザー名 1", "", false},             // the group, numbered
      {K::kEdit, kLastUserNameEdit, "ユーザー名 8", "", false},
      {K::kEdit, kKeywordEdit, "キーワード", "その他", false},
      {K::kComboBox, kKeywordChoiceComboBox, "キーワードの条件", "その他", false},  // not its current choice
      {K::kDatePicker, kPeriodStartPicker, "期間の始め", "", false},
      {K::kDatePicker, kPeriodEndPicker, "期間の終わり", "", false},  // not "～", the label between the pickers
      {K::kButton, kByCountPageButton, "試合数分割", "", false},       // a page button
      {K::kButton, kSplitButton, "分割", "", false},
      {K::kButton, kRenameButton, "ＨＮ 置換", "", false},  // its group "ＨＮ　置換", but for a space
      {K::kButton, kSplitOutputBrowseButton, "参照（保存先）", "", false},       // a 参照 by the field it fills
      {K::kButton, kRenameOutputBrowseButton, "参照（セーブファイル　＆　置換ＨＮ）", "", false},
      {K::kButton, kCheckOrder2Button, "正規順チェック（結合mjscore2）", "", false},
      {K::kButton, kCountGamesButton, "上の mjscore の試合数をチェック", "", false},
      {K::kButton, kSplitLogBrowseButton, "参照（mjscore）", "", false},
      {K::kCheckBox, kFirstTableKindCheckBox + 6, "ワイワイ卓（第二東風荘）", "", false},  // the group said once
      {K::kCheckBox, kFirstTableKindCheckBox + 12, "ラン卓（R1600）", "第三東風荘", false},  // once on its page
      {K::kCheckBox, kAnyUserCheckBox, "任意のユーザー名", "", false},
      {K::kCheckBox, kCompleteOnlyCheckBox, "途中終了はコピーしない", "オプション", false},
      {K::kGroupBox, 1, "東風荘", "対戦・卓種類", false},
      {K::kLabel, kPeriodLabel, "～", "期間", false},
      {K::kLabel, kOldNameLabel, "HN", "ロードファイル　＆　置換対象ＨＮ", false},
      {K::kPanel, kMergePage, "mjscore 結合", "", false},  // a page: its button
      {K::kMemo, kSizeTableMemo, "注意書き（試合数分割）", "", false},  // its notes: what they are
      {K::kMemo, kRenameNoteMemo, "注意書き（HN 置換）", "", false},
  };
  for (const Case& c : cases) {
    const pokunari::AccessibleName got = pokunari::AccessibleNameOf(c.kind, c.number);
    EXPECT_EQ(got.name, c.name) << static_cast<int>(c.kind) << "/" << c.number;
    EXPECT_EQ(got.description, c.description) << static_cast<int>(c.kind) << "/" << c.number;
    EXPECT_EQ(got.named_by != nullptr, c.named_by) << static_cast<int>(c.kind) << "/" << c.number;
  }
}

}  // namespace
