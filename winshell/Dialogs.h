// The window's message boxes and open-file dialogs, behind small classes a
// test can answer ahead of time instead of a person.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A simple message box: the text, an OK button, the executable's file name
// (without ".exe") as its title; Info for the operations' messages, Error
// for failures.
class MessageBoxes {
 public:
  static void Info(HWND owner, const std::wstring& text);
  static void Error(HWND owner, const std::wstring& text);
  static std::wstring Title();

  // Tests: every box goes to `recorder` (error = true for the error box)
  // instead of the screen; an empty function restores the real boxes.
  using Recorder = std::function<void(const std::wstring& text, bool error)>;
  static void SetRecorder(Recorder recorder);
};

// A box with a list of reports: the lines in a read-only text the user can
// scroll, select and copy (the end in view), a close button 閉じる and, when
// `offer` is not empty, a button with that caption, pressed by Return.
// Titled as the message boxes.
class ListBoxes {
 public:
  // True when the offered button was pressed.
  static bool Show(HWND owner, const std::vector<std::wstring>& lines, const std::wstring& offer);

  // Tests: every list goes to `answer` instead of the screen; what it
  // returns is whether the offered button is pressed. An empty function
  // restores the real box.
  using Answer = std::function<bool(const std::vector<std::wstring>& lines, const std::wstring& offer)>;
  static void SetAnswer(Answer answer);
  // Tests: `look` sees each real box once its controls are made, before
  // the user can act (it may post a click).
  static void OnShownForTesting(std::function<void(HWND box)> look);

  // The controls' identifiers in the box.
  static constexpr int kText = 100;
  static constexpr int kOffer = IDOK;
  static constexpr int kClose = IDCANCEL;
};

// An open-file dialog that keeps its file name between uses, so a dialog
// shared by several buttons proposes the file chosen last through it.
class OpenDialog {
 public:
  std::wstring FileName;  // proposed when opened; the chosen file after a confirm

  // What the file is for: a file to read, or one to write (the system's
  // save dialog, taking a new name and asking before it replaces a file).
  enum class Purpose { kOpen, kSave };

  // Opens the dialog; true when the user confirmed a file (then in FileName).
  bool Execute(HWND owner, Purpose purpose = Purpose::kOpen);

  // Tests: the next Execute returns this answer without showing anything
  // (nullopt: the user cancelled). LastProposed() is what it would have
  // proposed, LastPurpose() what for.
  static void SetNextAnswer(std::optional<std::wstring> answer);
  static std::wstring LastProposed();
  static Purpose LastPurpose();
};
