// The main window on Windows: four pages on top of each other, one per
// operation, and a row of page buttons above them. Every input of every
// operation is a field here; every operation runs from its page's button,
// on this thread, and reports in message boxes.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "window/pages.h"
#include "winshell/Accessibility.h"
#include "winshell/Controls.h"
#include "winshell/DefaultPaths.h"
#include "winshell/Dialogs.h"

class OperationProgress;

class TForm1 : private pokunari::ButtonHandler {
 public:
  // Creates the window, hidden, with the default texts, then runs
  // FormCreate. `settings_file`: where the settings file is read and
  // written; empty for DefaultSettingsFile().
  explicit TForm1(std::wstring settings_file = std::wstring());
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND hwnd() const { return hwnd_; }
  // Shows the window where the original put it, (187, 128), moved as far as
  // needed to lie wholly on its screen's work area.
  void Show(int how = SW_SHOWNORMAL);
  // Closing the window ends the message loop (the program's own window).
  void QuitOnClose() { quit_on_close_ = true; }

  // "pokunari_1.txt" beside the executable, or in %APPDATA%\pokunari when
  // the executable's folder cannot be written (as under Program Files).
  static std::wstring DefaultSettingsFile();
  static std::wstring SettingsFileFor(const std::wstring& executable_folder, const std::wstring& appdata_folder);
  static RECT PlaceWithin(const RECT& available, SIZE frame, POINT wanted);

  void FormCreate();

  // Does what Button<button> does (pokunari::ActionOf): shows its page,
  // opens its file dialog, or runs its operation.
  void Click(int button);

  // The running operation's progress, or null.
  OperationProgress* running() const { return running_; }
  HFONT font() const { return font_; }
  // The names a screen reader hears.
  const Accessibility& accessibility() const { return accessibility_; }

 private:
  class FrontEnd;
  class Busy;
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    auto control = std::make_unique<T>(std::forward<Args>(args)...);
    T* made = control.get();
    controls_.push_back(std::move(control));
    return made;
  }
  // Makes every control of the layout.
  void Build();
  void ShowPage(int page) override;
  void Choose(const pokunari::Chooser& chooser) override;
  // The fields into the pages' form and back.
  pokunari::Form ReadForm() const;
  void WriteForm(const pokunari::Form& form);
  // A button of the pages: the fields go in, what it changed comes back.
  void Press(void (pokunari::Pages::*click)(pokunari::Form&)) override;

  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  bool quit_on_close_ = false;
  HWND focus_ = nullptr;  // the control to focus when the window is active again
  OperationProgress* running_ = nullptr;
  bool close_when_done_ = false;  // closed during an operation
  std::vector<std::unique_ptr<win::Control>> controls_;
  std::unique_ptr<FrontEnd> front_end_;
  std::unique_ptr<pokunari::Pages> pages_;
  Accessibility accessibility_;
  DefaultPaths defaults_;  // where the path fields start

 public:
  // Controls, named as the window names them.
  std::array<win::Button*, pokunari::kButtons + 1> Button{};      // Button[1] .. Button[20]
  std::array<win::Edit*, pokunari::kEdits + 1> Edit{};          // Edit[1] .. Edit[22]
  std::array<win::CheckBox*, pokunari::kCheckBoxes + 1> CheckBox{};  // CheckBox[1] .. CheckBox[17]
  std::array<win::Panel*, pokunari::kPanels + 1> Panel{};         // Panel[1] .. Panel[4]
  std::array<win::GroupBox*, pokunari::kGroupBoxes + 1> GroupBox{};  // GroupBox[1] .. GroupBox[19]
  std::array<win::Memo*, pokunari::kMemos + 1> Memo{};           // Memo[1] .. Memo[3]
  std::array<win::Label*, pokunari::kLabels + 1> Label{};         // Label[1] .. Label[8]
  win::DatePicker* DateTimePicker1 = nullptr;
  win::DatePicker* DateTimePicker2 = nullptr;
  win::ComboBox* ComboBox1 = nullptr;
  OpenDialog OpenDialog1;
  OpenDialog OpenDialog2;
};
