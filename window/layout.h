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
