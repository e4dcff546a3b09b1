// The window's message boxes and open-file dialogs, behind small classes a
// test can answer ahead of time instead of a person.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// A simple message box: the text, an OK button, the executable's file name
// as its title; Info for the operations' messages, Error for failures.
class MessageBoxes {
 public:
  static void Info(QWidget* parent, const QString& text);
  static void Error(QWidget* parent, const QString& text);
  static QString Title();

  // Tests: every box goes to `recorder` (error = true for the error box)
  // instead of the screen; an empty function restores the real boxes.
  using Recorder = std::function<void(const QString& text, bool error)>;
  static void SetRecorder(Recorder recorder);
};

// A box with a list of reports: the lines in a read-only text the user can
// scroll, select and copy (the end in view), a close button 閉じる and, when
// `offer` is not empty, a button with that caption, pressed by default.
// Titled as the message boxes.
class ListBoxes {
 public:
  // True when the offered button was pressed.
  static bool Show(QWidget* parent, const QStringList& lines, const QString& offer);

  // Tests: every list goes to `answer` instead of the screen; what it
  // returns is whether the offered button is pressed. An empty function
  // restores the real box.
  using Answer = std::function<bool(const QStringList& lines, const QString& offer)>;
  static void SetAnswer(Answer answer);
};

// An open-file dialog that keeps its file name between uses, so a dialog
// shared by several buttons proposes the file chosen last through it.
class OpenDialog : public QObject {
  Q_OBJECT
 public:
  explicit OpenDialog(QObject* parent = nullptr) : QObject(parent) {}

  QString FileName;  // proposed when opened; the chosen file after a confirm

  // What the file is for: a file to read, or one to write (a save dialog
  // with its own title, taking a new name and asking before it replaces a
  // file).
  enum class Purpose { kOpen, kSave };

  // Opens the dialog; true when the user confirmed a file (then in FileName).
  bool Execute(QWidget* parent, Purpose purpose = Purpose::kOpen);

  // Tests: the next Execute returns this answer without showing anything
  // (nullopt: the user cancelled). LastProposed() is what it would have
  // proposed.
  static void SetNextAnswer(std::optional<QString> answer);
  static QString LastProposed();
  static Purpose LastPurpose();
};

// Japanese for everything Qt draws itself (dialog buttons, the file
// chooser), whatever the session's language; call once after the
// application object exists.
void UseJapanese();
