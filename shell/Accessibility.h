// What a screen reader hears of the window, and how the shown page's button
// stands out.
#pragma once

class QPushButton;
class TForm1;

// Gives every control of the window its accessible name and description
// (window/accessible_names.h) and makes each label the buddy of the field it
// names.
void NameControls(TForm1& form);

// The shown page's button is checked and its caption bold; the others not.
void MarkPageButton(QPushButton* button, bool shown);
