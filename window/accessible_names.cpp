#include "window/accessible_names.h"

#include <stdexcept>
#include <string_view>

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

// The fields a caption of another control names: Edit13 shows the count its
// button takes.
struct Tie {
  int edit;
  K by_kind;
  int by;
};
constexpr Tie kTies[] = {
    {10, K::kLabel, 2}, {11, K::kLabel, 3}, {15, K::kLabel, 4},  {21, K::kLabel, 5},
    {22, K::kLabel, 8}, {13, K::kButton, 9},
};

const ControlSpec* NamedBy(const ControlSpec& c) {
  if (!Same(c.kind, K::kEdit)) return nullptr;
  for (const Tie& tie : kTies) {
    if (tie.edit == c.number) return &Find(tie.by_kind, tie.by);
  }
  return nullptr;
}

}  // namespace

bool TakesInput(ControlKind kind) { return IsField(kind) || kind == K::kButton || kind == K::kCheckBox; }

AccessibleName AccessibleNameOf(ControlKind kind, int number) {
  const ControlSpec& c = Find(kind, number);
  AccessibleName result;
  if (c.group > 0) result.description = Find(K::kGroupBox, c.group).caption;
  const std::string page = c.page > 0 ? Find(K::kButton, c.page).caption : "";
  if (c.kind == K::kPanel || c.kind == K::kMemo) {
    result.name = Find(K::kButton, c.kind == K::kPanel ? c.number : c.page).caption;
    return result;
  }
  if (!IsField(c.kind)) {
    result.name = c.caption;
    // A 参照 button is told from the others by the field it fills.
    if (c.kind == K::kButton && std::string_view(c.caption) == "参照") {
      result.description = AccessibleNameOf(K::kEdit, ChooserOf(c.number).edit).name;
    }
    return result;
  }
  // A field that shows its own caption while empty (the keyword) is
  // called by it.
  if (c.caption && *c.caption) {
    result.name = c.caption;
    return result;
  }
  result.named_by = NamedBy(c);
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
        (other.caption && *other.caption)) {
      continue;
    }
    ++count;
    if (&other == &c) index = count;
  }
  if (count > 1) result.name.append(" ").append(std::to_string(index));
  return result;
}

}  // namespace pokunari
