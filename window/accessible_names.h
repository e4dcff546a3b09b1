// What a screen reader calls each control of the window, whatever draws it.
// A button, a check box, a group box or a label is called by its caption (a
// button or check box whose caption another one of its page shares, with
// what tells it apart: the field a 参照 fills, else its group); a field by
// a name of its own where label and group do not say what it holds, else
// by the label tied to it (the label stands right before it in the layout,
// so that it also comes right before it in the Tab order, where Windows
// looks for a field's label), or, with no label, by the caption of the
// group it stands in, numbered when the group holds several such fields. A
// page is called by its button, its notes 注意書き（the page's button）. No
// two controls of a page are called alike, and no description repeats what
// the name says.
#pragma once

#include <string>
#include <string_view>

#include "window/layout.h"

namespace pokunari {

struct AccessibleName {
  std::string name;         // UTF-8, never empty
  // The caption of the group the control stands in (empty on a page); for a
  // 参照 button, the name of the field it fills; empty where the name holds
  // it already.
  std::string description;
  // The label tied to a field, which stands right before it; null for any
  // other control. Its caption is the field's name, or the start of it.
  const ControlSpec* named_by = nullptr;
};

// `kind` kPathEdit and kEdit are one kind here, as Edit<number> is one name.
AccessibleName AccessibleNameOf(ControlKind kind, int number);

// What the window is called: its title without the run of spaces that pads
// its two parts apart.
std::string AccessibleWindowName();

// What a date field whose text (UTF-8) is no day says why, to a reader:
// what the split says when it refuses that text.
std::string NotADayDescription(std::string_view typed);

// What a date field's calendar calls its parts: the buttons that page to
// the month before and after, the month it shows ("2001年6月"), a day
// ("6月14日").
inline constexpr const char* kPreviousMonthName = "前の月";
inline constexpr const char* kNextMonthName = "次の月";
std::string CalendarMonthName(int year, int month);
std::string CalendarDayName(int month, int day);

// Whether a control takes input: a button, a check box, a field, the combo
// box or a date picker.
bool TakesInput(ControlKind kind);

}  // namespace pokunari
