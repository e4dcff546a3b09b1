// What a screen reader hears of the window, and how the shown page's button
// stands out.
#pragma once

class QPushButton;
class QString;
class QWidget;
class TForm1;

// The window's, its pages' and its date fields' roles and parts as a
// reader expects them (a window, panels, the open calendar within its
// field); before any of them is first asked for.
void UseAccessibleRoles();

// Gives every control of the window its accessible name and description
// (window/accessible_names.h) and makes each label the buddy of the field it
// names.
void NameControls(TForm1& form);

// The shown page's button is checked and its caption bold; the others not.
void MarkPageButton(QPushButton* button, bool shown);

// Has a screen reader say `text` at once: it becomes the description of
// the control that has the focus in `window` (or of the window), which a
// reader speaks when it changes (Qt here has no announcement of its own);
// the control's own description comes back when the focus leaves it.
void Announce(QWidget* window, const QString& text);
