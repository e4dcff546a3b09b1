// What a screen reader calls each control of the window, whatever draws it.
// A button, a check box, a group box or a label is called by its caption; a
// field by the label tied to it (the label stands right before it in the
// layout, so that it also comes right before it in the Tab order, where
// Windows looks for a field's label), or, with no label, by the caption of
// the group it stands in, numbered when the group holds several such
// fields. A page and its notes are called by the page's button.
#pragma once

#include <string>

#include "window/layout.h"

namespace pokunari {

struct AccessibleName {
  std::string name;         // UTF-8, never empty
  // The caption of the group the control stands in (empty on a page); for a
  // 参照 button, the name of the field it fills.
  std::string description;
  // The control whose caption names a field (a label, or the button whose
  // result the field shows); null for any other control.
  const ControlSpec* named_by = nullptr;
};

// `kind` kPathEdit and kEdit are one kind here, as Edit<number> is one name.
AccessibleName AccessibleNameOf(ControlKind kind, int number);

// Whether a control takes input: a button, a check box, a field, the combo
// box or a date picker.
bool TakesInput(ControlKind kind);

}  // namespace pokunari
