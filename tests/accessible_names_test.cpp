// What a screen reader calls the window's controls, without a toolkit.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "window/accessible_names.h"
#include "window/layout.h"

namespace {

using K = pokunari::ControlKind;

std::string Of(const pokunari::ControlSpec& c) {
  return std::to_string(static_cast<int>(c.kind)) + "/" + std::to_string(c.number);
}

// Every control has a name; two controls of one role on one page never
// sound the same (name and description), so a 参照 or an HN field can be
// told from its twin.
TEST(AccessibleNames, EveryControlNamedAndNoTwoInputsAlike) {
  std::set<std::tuple<int, int, std::string, std::string>> heard;
  for (const pokunari::ControlSpec& c : pokunari::Layout()) {
    const pokunari::AccessibleName name = pokunari::AccessibleNameOf(c.kind, c.number);
    EXPECT_FALSE(name.name.empty()) << Of(c);
    if (!pokunari::TakesInput(c.kind)) continue;
    const int role = c.kind == K::kPathEdit || c.kind == K::kDatePicker || c.kind == K::kComboBox
                         ? static_cast<int>(K::kEdit)
                         : static_cast<int>(c.kind);
    EXPECT_TRUE(heard.emplace(c.page, role, name.name, name.description).second)
        << Of(c) << " sounds like another: " << name.name << " / " << name.description;
  }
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
      {K::kEdit, 10, "mjscore", "ファイル", true},                     // its label
      {K::kEdit, 11, "保存先", "ファイル", true},
      {K::kEdit, 21, "HN", "ロードファイル　＆　置換対象ＨＮ", true},  // twins, told by the group
      {K::kEdit, 22, "HN", "セーブファイル　＆　置換ＨＮ", true},
      {K::kEdit, 13, "上の mjscore の試合数をチェック", "mjscore", true},  // the button that fills it
      {K::kEdit, 12, "mjscore", "mjscore", false},                    // the group, alone in it
      {K::kEdit, 2, "ユーザー名 1", "ユーザー名", false},             // the group, numbered
      {K::kEdit, 9, "ユーザー名 8", "ユーザー名", false},
      {K::kEdit, 1, "キーワード", "その他", false},
      {K::kComboBox, 1, "その他", "その他", false},
      {K::kDatePicker, 1, "期間 1", "期間", false},
      {K::kDatePicker, 2, "期間 2", "期間", false},  // not "～", the label between the pickers
      {K::kButton, 2, "試合数分割", "", false},       // a page button
      {K::kButton, 6, "参照", "保存先", false},       // a 参照 by the field it fills
      {K::kButton, 19, "参照", "セーブファイル　＆　置換ＨＮ", false},
      {K::kCheckBox, 7, "ワイワイ卓", "第二東風荘", false},
      {K::kGroupBox, 1, "東風荘", "対戦・卓種類", false},
      {K::kLabel, 1, "～", "期間", false},
      {K::kPanel, 3, "mjscore 結合", "", false},  // a page and its notes: the page's button
      {K::kMemo, 1, "試合数分割", "", false},
  };
  for (const Case& c : cases) {
    const pokunari::AccessibleName got = pokunari::AccessibleNameOf(c.kind, c.number);
    EXPECT_EQ(got.name, c.name) << static_cast<int>(c.kind) << "/" << c.number;
    EXPECT_EQ(got.description, c.description) << static_cast<int>(c.kind) << "/" << c.number;
    EXPECT_EQ(got.named_by != nullptr, c.named_by) << static_cast<int>(c.kind) << "/" << c.number;
  }
}

}  // namespace
