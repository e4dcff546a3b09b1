#include "window/accessible_names.h"

#include <stdexcept>
#include <string_view>

#include "files/failure.h"
#include "operations/typed_text.h"
#include "textlog/format_failure.h"
#include "window/pages.h"

namespace pokunari {
namespace {

using K = ControlKind;

bool IsField(K kind) {
  return kind == K::kEdit || kind == K::kPathEdit || kind == K::kComboBox || kind == K::kDatePicker;
}

bool Same(K a, K b) {
  const auto edit = [](K k) { return k == K::kPathEdit ? K::kEdit : k; };
  return edit(a) == edit(b);
}

const ControlSpec& Find(K kind, int number) {
  for (const ControlSpec& c : Layout()) {
    if (Same(c.kind, kind) && c.number == number) return c;
  }
  throw std::out_of_range("no such control");
}

// The labels tied to the fields they stand before.
struct Tie {
  int edit;
  int label;
};
constexpr Tie kTies[] = {{kSplitLogEdit, kSplitLogLabel},
                         {kSplitOutputEdit, kSplitOutputLabel},
                         {kGamesPerFileEdit, kGamesPerFileLabel},
                         {kOldNameEdit, kOldNameLabel},
                         {kNewNameEdit, kNewNameLabel}};

const ControlSpec* NamedBy(const ControlSpec& c) {
  if (!Same(c.kind, K::kEdit)) return nullptr;
  for (const Tie& tie : kTies) {
    if (tie.edit == c.number) return &Find(K::kLabel, tie.label);
  }
  return nullptr;
}

// Fields whose label or group does not say what they hold: the two HN
// fields (one label "HN" each), the count beside the button that fills it,
// the keyword's choice, the two ends of the period.
struct OwnName {
  K kind;
  int number;
  const char* name;
};
constexpr OwnName kOwnNames[] = {
    {K::kEdit, kOldNameEdit, "HN（置換前）"},
    {K::kEdit, kNewNameEdit, "HN（置換後）"},
    {K::kEdit, kGameCountEdit, "試合数"},
    {K::kComboBox, kKeywordChoiceComboBox, "キーワードの条件"},
    {K::kDatePicker, kPeriodStartPicker, "期間の始め"},
    {K::kDatePicker, kPeriodEndPicker, "期間の終わり"},
};

const char* OwnNameOf(const ControlSpec& c) {
  for (const OwnName& own : kOwnNames) {
    if (Same(own.kind, c.kind) && own.number == c.number) return own.name;
  }
  return nullptr;
}

// Whether another control of the page that takes input has `c`'s caption.
bool CaptionTwice(const ControlSpec& c) {
  for (const ControlSpec& other : Layout()) {
    if (&other != &c && other.page == c.page && TakesInput(other.kind) && !IsField(other.kind) &&
        std::string_view(other.caption) == c.caption) {
      return true;
    }
  }
  return false;
}

// `text` without its spaces, half-width or full-width.
std::string WithoutSpaces(std::string_view text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    if (text.substr(i, 3) == "　") {
      i += 2;
      continue;
    }
    kept += text[i];
  }
  return kept;
}

// The name, and the group or the field a 参照 fills as the description.
AccessibleName NameAndGroup(ControlKind kind, int number);

}  // namespace

bool TakesInput(ControlKind kind) { return IsField(kind) || kind == K::kButton || kind == K::kCheckBox; }

AccessibleName AccessibleNameOf(ControlKind kind, int number) {
  AccessibleName result = NameAndGroup(kind, number);
  // A reader says the description after the name: one the name holds
  // already (the group of a field called by it, of a 参照 told from its
  // twin by it) is left out.
  // (Spaces aside: "ＨＮ 置換" holds "ＨＮ　置換".)
  if (WithoutSpaces(result.name).find(WithoutSpaces(result.description)) != std::string::npos) {
    result.description.clear();
  }
  return result;
}

namespace {

AccessibleName NameAndGroup(ControlKind kind, int number) {
  const ControlSpec& c = Find(kind, number);
  AccessibleName result;
  if (c.group > 0) result.description = Find(K::kGroupBox, c.group).caption;
  const std::string page = c.page > 0 ? Find(K::kButton, c.page).caption : "";
  if (c.kind == K::kPanel) {
    result.name = Find(K::kButton, c.number).caption;
    return result;
  }
  if (c.kind == K::kMemo) {
    result.name = std::string("注意書き（").append(page).append("）");
    return result;
  }
  if (!IsField(c.kind)) {
    result.name = c.caption;
    // A 参照 button is told from the others by the field it fills.
    if (c.kind == K::kButton) {
      const ButtonAction& action = ActionOf(c.number);
      if (action.kind == ButtonAction::Kind::kChoose) {
        result.description = AccessibleNameOf(K::kEdit, action.chooser.edit).name;
      }
    }
    // A caption met twice on a page (参照, 正規順チェック, the table kinds
    // of two services) is told apart in the name too, by what the
    // description says.
    if (TakesInput(c.kind) && CaptionTwice(c)) result.name.append("（").append(result.description).append("）");
    return result;
  }
  // A field that shows its own caption while empty (the keyword) is
  // called by it.
  if (c.caption && *c.caption) {
    result.name = c.caption;
    return result;
  }
  result.named_by = NamedBy(c);
  if (const char* own = OwnNameOf(c)) {
    result.name = own;
    return result;
  }
  if (result.named_by) {
    result.name = result.named_by->caption;
    return result;
  }
  // Called by the group, numbered among the group's fields that no other
  // control names.
  result.name = c.group > 0 ? result.description : page;
  int count = 0, index = 0;
  for (const ControlSpec& other : Layout()) {
    if (!IsField(other.kind) || other.page != c.page || other.group != c.group || NamedBy(other) ||
        OwnNameOf(other) || (other.caption && *other.caption)) {
      continue;
    }
    ++count;
    if (&other == &c) index = count;
  }
  if (count > 1) result.name.append(" ").append(std::to_string(index));
  return result;
}

}  // namespace

std::string NotADayDescription(std::string_view typed) {
  try {
    textlog::ThrowNotADateTime(TypedNumber(typed));
  } catch (const textlog::Failure& failure) {
    return failure.message();
  }
}

std::string CalendarMonthName(int year, int month) {
  return std::to_string(year) + "年" + std::to_string(month) + "月";
}

std::string CalendarDayName(int month, int day) { return std::to_string(month) + "月" + std::to_string(day) + "日"; }

std::string AccessibleWindowName() {
  // The title pads its two parts apart with a run of spaces; one is heard.
  std::string name;
  for (const char* p = kWindowTitle; *p; ++p) {
    if (*p == ' ' && !name.empty() && name.back() == ' ') continue;
    name += *p;
  }
  return name;
}

}  // namespace pokunari
