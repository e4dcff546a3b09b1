// What a screen reader hears of the Windows window, and how the shown
// page's button stands out.
#pragma once

#include <windows.h>

#include <map>
#include <string>

class TForm1;

class Accessibility {
 public:
  Accessibility() = default;
  ~Accessibility();
  Accessibility(const Accessibility&) = delete;
  Accessibility& operator=(const Accessibility&) = delete;

  // Names every control of `form` (window/accessible_names.h). A button, a
  // check box, a group box or a label is called by its own text; a field
  // has none, so Windows calls it by the label right before it in the Tab
  // order, which the layout gives the fields that have one. Every control
  // whose name is not its own text (every field, a 参照 told from its twin),
  // every control with a description and the window (its title without
  // its padding) are also annotated with their names and descriptions
  // (IAccPropServices), which Windows' screen readers take first: that
  // names the fields no label stands before. Annotating needs COM on this
  // thread and is skipped without it; Wine does not implement it.
  void NameControls(const TForm1& form);

  // The shown page's button is pushed and its caption bold; the others not.
  void MarkPageButton(HWND button, bool shown);

  // Has a screen reader say `text` at once, from the focused control
  // `where` (the window when none): UI Automation's notification (from
  // Windows 10 1709 on; Wine has none), which the readers speak wherever
  // the focus is.
  void Announce(HWND where, const std::wstring& text);
  // What was last announced, and whether Windows took it.
  const std::wstring& announced() const { return announced_; }
  bool announcement_taken() const { return announcement_taken_; }

  // What NameControls called `control` (UTF-16); empty for a window it did
  // not name.
  std::wstring NameOf(HWND control) const;
  // How many controls Windows took annotations for.
  int annotated() const { return annotated_; }

 private:
  HFONT normal_ = nullptr;
  HFONT bold_ = nullptr;
  std::map<HWND, std::wstring> names_;
  int annotated_ = 0;
  std::wstring announced_;
  bool announcement_taken_ = false;
};
