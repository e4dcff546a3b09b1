// What the window's pages do, whatever draws them: the fields of all four
// pages as the user sees them (UTF-8 texts, ticks, days), their default
// texts, and what each button does with them: the checks, the operation, its
// messages, what goes into and comes out of the settings file. A window
// reads its controls into a Form, hands it to the button's method here and
// shows what comes back; it keeps only what is its own (controls, dialogs,
// progress, placement).
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "operations/message_sink.h"
#include "textlog/date_time.h"
#include "window/layout.h"

namespace pokunari {

// Every input of the four pages, by the name of the control that holds it.
struct Form {
  std::array<std::string, kEdits + 1> Edit;  // Edit[1] .. Edit[22], UTF-8
  std::array<bool, kCheckBoxes + 1> CheckBox{};  // CheckBox[1] .. CheckBox[17]
  textlog::DateTime DateTimePicker1 = 0;
  textlog::DateTime DateTimePicker2 = 0;
  // What a date field shows when it is not a day ("2016/02/30", or a day
  // typed only in part), [1] and [2]; empty while the field holds a day. The
  // field keeps such a text as typed and the split refuses it.
  std::array<std::string, 3> InvalidDate;
  int ComboBox1 = 0;  // 0 "含まれない", 1 "含まれる"
};

// The texts the fields start with: the log fields at `log`, the output
// fields at `output` (both UTF-8), the keyword empty, the user names
// "/未使用", the count "0",
// the games per file "1000", the pickers at 2001/06/14 with their own times
// of day (17:19:04 and 17:19:17).
Form DefaultForm(const std::string& log, const std::string& output);

// The buttons of the order check's list: the one it offers after
// だめっぽい, and the one that closes it.
inline constexpr const char* kSortOffer = "並べ替えて保存";
inline constexpr const char* kCloseList = "閉じる";

// What a window does for the pages.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // A message box with `text` (UTF-8); returns when it is closed.
  virtual void Tell(const std::string& text) = 0;
  // The error box with a failure's text.
  virtual void Fail(const std::string& text) = 0;
  // One box for a list of reports: `lines` (UTF-8) one a line in a
  // scrolling list whose text the user can select and copy, and a close
  // button 閉じる; when `offer` is not empty, a button with that caption
  // beside it. Returns true when the user pressed the offered button.
  virtual bool List(const std::vector<std::string>& lines, const std::string& offer) = 0;
  // The save dialog (it asks before it replaces a file), opened at the
  // folder of `proposed` with its name filled in (both as a path field
  // holds them); true, with the path in `chosen`, when the user confirmed.
  virtual bool ChooseOutput(const std::string& proposed, std::string* chosen) = 0;
  // Shows that the operation `name` runs (a busy cursor; a progress dialog
  // with キャンセル once it takes long; no other input meanwhile) until the
  // returned progress goes. The operation's messages come after it is gone.
  virtual std::unique_ptr<Progress> Busy(const std::string& name) = 0;
  // Has a screen reader say `text` (UTF-8) at once, wherever the focus is:
  // a result written into a field beside the button pressed, which keeps
  // the focus.
  virtual void Announce(const std::string& text) = 0;
};

// A 参照 button: which of the two dialogs it opens, for which field, whether
// the dialog first proposes the field's path, and whether it opens a log or
// saves an output.
struct Chooser {
  enum class Purpose { kOpen, kSave };
  int dialog;  // kLogsDialog or kOutputsDialog
  int edit;    // the field it fills
  bool propose_field;
  Purpose purpose;
};
// The logs' dialog (OpenDialog1) and the outputs' (OpenDialog2).
inline constexpr int kLogsDialog = 1, kOutputsDialog = 2;

// The path a 参照 button's dialog opens at: the field's own path when the
// chooser proposes it, else the file chosen last through the shared dialog
// (`last_chosen`); while that is still empty, the field's path, and with
// the field empty too, the default log (an open dialog) or output (a save
// dialog), as DefaultForm has them. A quoted path is proposed unquoted.
std::string ProposedPath(const Chooser& chooser, const std::string& last_chosen, const std::string& field,
                         const std::string& default_log, const std::string& default_output);

// A path as typed or pasted into a path field: one pair of double quotes
// around it (as Explorer's "Copy as path" and file managers give a path),
// with blanks (spaces, tabs, line breaks) before or after them, is taken
// off; any other text stays as it is.
std::string TypedPath(const std::string& field);
// Every path field of `form` through TypedPath: the buttons read them so,
// and the fields show them so afterwards.
void TypedPaths(Form& form);

class Pages {
 public:
  // `settings_file`: where the conditional split page is remembered.
  Pages(FrontEnd& front_end, std::string settings_file);

  // At window creation: the period ends today; then the settings file is
  // read into page 1. A failure shows the error box, and what was read
  // before it stays.
  void FormCreate(Form& form);

  void Button7Click(Form& form);   // 分割: the conditional split
  void Button9Click(Form& form);   // the game count into kGameCountEdit
  void Button11Click(Form& form);  // 分割実行: the split by count
  void Button12Click(Form& form);  // mjscore結合実行: the merge
  // 正規順チェック of kMergeLog1Edit, of kMergeLog2Edit: the reports and the
  // verdict in one list; after だめっぽい the list offers 並べ替えて保存,
  // which saves the log's games in order where the save dialog says
  // (proposed: the log's folder, its name with "_sorted"; the log itself is
  // allowed).
  void Button16Click(Form& form);
  void Button17Click(Form& form);
  void Button20Click(Form& form);  // ＨＮ 置換

  const std::string& settings_file() const { return settings_file_; }

 private:
  // Runs an operation named `name` on `form`, its paths as TypedPaths takes
  // them, while the window shows it busy; a failure
  // the operation does not test for goes to the error box, a stop by the
  // user to a message. One at a time.
  template <typename Operation>
  void Run(Form& form, const char* name, Operation operation);
  // What an operation left to show once its progress is gone.
  struct Outcome {
    std::vector<std::string> messages;
    bool stopped = false;
    std::string failure;
    std::vector<std::string> kept_notes;  // where replaced files were kept
  };
  // Run in two halves: the operation (false, and nothing run, while one
  // runs already), then what it left shown as Run shows it.
  template <typename Operation>
  bool RunQuietly(Form& form, const char* name, Operation operation, Outcome& outcome);
  void Show(const Outcome& outcome);
  // The order check of the log in field `edit`, then the sort if asked for.
  void CheckOrderOf(Form& form, int edit);

  FrontEnd& front_end_;
  std::string settings_file_;
  bool running_ = false;
  std::vector<std::string> pending_;  // the running operation's messages
};

// What a button does: show its page (Button1 .. Button4), open a file
// dialog for a field (a 参照), or run an operation of the pages. A window
// makes its buttons from the layout and has each do what this says.
struct ButtonAction {
  enum class Kind { kShowPage, kChoose, kRun };
  int button;
  Kind kind;
  int page;                       // kShowPage: the page shown
  Chooser chooser;                // kChoose: the dialog and its field
  void (Pages::*run)(Form& form);  // kRun: the operation
};
// Every button's, from Button1 to Button20.
std::span<const ButtonAction> ButtonActions();
// Button<button>'s.
const ButtonAction& ActionOf(int button);

// What a window does for its buttons, each kind of action its own way.
class ButtonHandler {
 public:
  virtual ~ButtonHandler() = default;
  virtual void ShowPage(int page) = 0;
  virtual void Choose(const Chooser& chooser) = 0;
  // The fields go in, the pages' `run` runs, what it changed comes back.
  virtual void Press(void (Pages::*run)(Form& form)) = 0;
};
// Has `window` do what Button<button> does.
void Click(int button, ButtonHandler& window);

}  // namespace pokunari
