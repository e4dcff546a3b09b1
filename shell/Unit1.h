// The main window: four pages on top of each other, one per operation, and
// a row of page buttons above them. Every input of every operation is a
// field here; every operation runs from its page's button, on this thread,
// and reports in message boxes.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "window/pages.h"
#include "shell/DefaultPaths.h"
#include "shell/Dialogs.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class DatePicker;

class TForm1 : public QWidget, private pokunari::ButtonHandler {
  Q_OBJECT
 public:
  // `settings_file`: where the settings file is read and written; empty for
  // DefaultSettingsFile().
  explicit TForm1(QWidget* parent = nullptr, QString settings_file = QString());
  ~TForm1() override;

  // "pokunari_1.txt" beside the executable for a portable copy, in the
  // user's configuration folder (~/.config/pokunari) for an installed one:
  // one in the install prefix's bin folder, or in a folder it cannot write.
  static QString DefaultSettingsFile();
  static QString SettingsFileFor(const QString& executable_folder, const QString& config_folder);

  void FormCreate();

  // Moves the window from where the original put it, (187, 128), as far as
  // needed to lie wholly on its screen (at a large scale factor it would run
  // off it).
  void PlaceOnScreen();
  static QPoint PlaceWithin(const QRect& available, const QSize& frame, const QPoint& wanted);

  // Does what Button<button> does (pokunari::ActionOf): shows its page,
  // opens its file dialog, or runs its operation.
  void Click(int button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class FrontEnd;
  // Makes every control of the layout, named as the window names it.
  void Build();
  void ShowPage(int page) override;
  void Choose(const pokunari::Chooser& chooser) override;
  // The fields into the pages' form and back.
  pokunari::Form ReadForm() const;
  void WriteForm(const pokunari::Form& form);
  // A button of the pages: the fields go in, what it changed comes back.
  void Press(void (pokunari::Pages::*click)(pokunari::Form&)) override;

  std::unique_ptr<FrontEnd> front_end_;
  std::unique_ptr<pokunari::Pages> pages_;
  DefaultPaths defaults_ = DefaultPathsHere();
  bool close_when_done_ = false;  // the window was closed during an operation

 public:
  // Controls, named as the window names them (objectName is the same).
  std::array<QPushButton*, pokunari::kButtons + 1> Button{};   // Button[1] .. Button[20]
  std::array<QLineEdit*, pokunari::kEdits + 1> Edit{};       // Edit[1] .. Edit[22]
  std::array<QCheckBox*, pokunari::kCheckBoxes + 1> CheckBox{};   // CheckBox[1] .. CheckBox[17]
  std::array<QFrame*, pokunari::kPanels + 1> Panel{};          // Panel[1] .. Panel[4]
  std::array<QGroupBox*, pokunari::kGroupBoxes + 1> GroupBox{};   // GroupBox[1] .. GroupBox[19]
  std::array<QPlainTextEdit*, pokunari::kMemos + 1> Memo{};   // Memo[1] .. Memo[3]
  std::array<QLabel*, pokunari::kLabels + 1> Label{};          // Label[1] .. Label[8]
  DatePicker* DateTimePicker1 = nullptr;
  DatePicker* DateTimePicker2 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  OpenDialog* OpenDialog1 = nullptr;
  OpenDialog* OpenDialog2 = nullptr;
};
