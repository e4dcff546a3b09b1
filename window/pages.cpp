#include "window/pages.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "files/failure.h"
#include "files/file_system.h"
#include "files/notices.h"
#include "files/progress.h"
#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/settings.h"
#include "operations/sort.h"
#include "operations/split_by_count.h"
#include "operations/typed_text.h"
#include "textlog/format_failure.h"
#include "window/accessible_names.h"

namespace pokunari {
namespace {

// An operation's messages wait until its progress is gone, then go to the
// window's message boxes in order: no progress dialog stays behind a result.
class FrontEndSink : public MessageSink {
 public:
  explicit FrontEndSink(std::vector<std::string>& pending) : pending_(pending) {}
  void Show(const std::string& text) override { pending_.push_back(text); }

 private:
  std::vector<std::string>& pending_;
};

// The field of the `i`-th user name, from 0.
std::size_t UserNameEdit(int i) { return static_cast<std::size_t>(kFirstUserNameEdit + i); }

// The fields of page 1 that the settings file keeps.
SplitPageFields SplitPage(const Form& form) {
  SplitPageFields fields;
  fields.input_path = form.Edit[kSplitLogEdit];
  fields.output_path = form.Edit[kSplitOutputEdit];
  fields.period_start = form.DateTimePicker1;
  fields.period_end = form.DateTimePicker2;
  for (int i = 0; i < kUserNameCount; ++i) fields.names[static_cast<std::size_t>(i)] = form.Edit[UserNameEdit(i)];
  fields.keyword = form.Edit[kKeywordEdit];
  fields.keyword_contained = form.ComboBox1 == 1;
  return fields;
}

void SetSplitPage(Form& form, const SplitPageFields& fields) {
  form.Edit[kSplitLogEdit] = fields.input_path;
  form.Edit[kSplitOutputEdit] = fields.output_path;
  form.DateTimePicker1 = fields.period_start;
  form.DateTimePicker2 = fields.period_end;
  for (int i = 0; i < kUserNameCount; ++i) form.Edit[UserNameEdit(i)] = fields.names[static_cast<std::size_t>(i)];
  form.Edit[kKeywordEdit] = fields.keyword;
  form.ComboBox1 = fields.keyword_contained ? 1 : 0;
}

SplitRequest SplitRequestOf(const Form& form) {
  SplitRequest request;
  request.input_path = form.Edit[kSplitLogEdit];
  request.output_path = form.Edit[kSplitOutputEdit];
  for (int k = 0; k < kTableKindCount; ++k) {
    request.kinds[static_cast<std::size_t>(k)] = form.CheckBox[static_cast<std::size_t>(kFirstTableKindCheckBox + k)];
  }
  for (int i = 0; i < kUserNameCount; ++i) request.names[static_cast<std::size_t>(i)] = TypedName(form.Edit[UserNameEdit(i)]);
  request.any_user = form.CheckBox[kAnyUserCheckBox];
  request.period_start = form.DateTimePicker1;
  request.period_end = form.DateTimePicker2;
  request.whole_period = form.CheckBox[kWholePeriodCheckBox];
  request.complete_only = form.CheckBox[kCompleteOnlyCheckBox];
  request.keyword = TypedName(form.Edit[kKeywordEdit]);
  request.keyword_contained = form.ComboBox1 == 1;
  return request;
}

}  // namespace

Form DefaultForm(const std::string& log, const std::string& output) {
  const SplitPageFields page = DefaultSplitPageFields();
  Form form;
  SetSplitPage(form, page);
  // (Texts built whole and moved in: GCC 12 warns wrongly about assigning
  // a literal to a string here.)
  for (int n : {kSplitLogEdit, kByCountLogEdit, kMergeLog1Edit, kRenameLogEdit}) {
    form.Edit[static_cast<std::size_t>(n)] = std::string(log);
  }
  for (int n : {kSplitOutputEdit, kByCountOutputEdit, kRenameOutputEdit}) {
    form.Edit[static_cast<std::size_t>(n)] = std::string(output);
  }
  form.Edit[kGameCountEdit] = std::string("0");
  form.Edit[kGamesPerFileEdit] = std::string("1000");
  return form;
}

std::string TypedPath(const std::string& field) {
  constexpr const char* kBlanks = " \t\r\n";
  const std::size_t first = field.find_first_not_of(kBlanks);
  if (first == std::string::npos) return field;
  const std::size_t last = field.find_last_not_of(kBlanks);
  // One pair: a quote inside would make it some other text.
  if (last == first || field[first] != '"' || field[last] != '"') return field;
  const std::string inside = field.substr(first + 1, last - first - 1);
  return inside.find('"') == std::string::npos ? inside : field;
}

void TypedPaths(Form& form) {
  for (const ControlSpec& c : Layout()) {
    if (c.kind == ControlKind::kPathEdit) {
      std::string& text = form.Edit[static_cast<std::size_t>(c.number)];
      text = TypedPath(text);
    }
  }
}

std::string ProposedPath(const Chooser& chooser, const std::string& last_chosen, const std::string& field,
                         const std::string& default_log, const std::string& default_output) {
  if (!chooser.propose_field && !last_chosen.empty()) return last_chosen;
  const std::string typed = TypedPath(field);
  if (!typed.empty()) return typed;
  return chooser.purpose == Chooser::Purpose::kOpen ? default_log : default_output;
}

Pages::Pages(FrontEnd& front_end, std::string settings_file)
    : front_end_(front_end), settings_file_(std::move(settings_file)) {}

template <typename Operation>
bool Pages::RunQuietly(Form& form, const char* name, Operation operation, Outcome& outcome) {
  if (running_) return false;
  running_ = true;
  TypedPaths(form);
  {
    std::unique_ptr<Progress> progress = front_end_.Busy(name);
    try {
      operation(progress.get());
    } catch (const textlog::Stopped&) {
      outcome.stopped = true;
    } catch (const textlog::Failure& f) {
      outcome.failure = f.Shown();
    } catch (const std::exception& e) {
      outcome.failure = e.what();
    }
  }
  running_ = false;
  outcome.messages.swap(pending_);
  pending_.clear();
  outcome.kept_notes = textlog::TakeKeptNotes();
  return true;
}

void Pages::Show(const Outcome& outcome) {
  std::vector<std::string> messages = outcome.messages;
  std::string failure = outcome.failure;
  // Stopped by the user: said once, as a message rather than an error.
  if (outcome.stopped) messages.push_back(textlog::Stopped().message());
  // Where a file replaced was kept because no trash took it: lines after
  // the last message, the failure's when there is one.
  if (!outcome.kept_notes.empty() && failure.empty() && messages.empty()) messages.emplace_back();
  for (const std::string& note : outcome.kept_notes) {
    std::string& last = failure.empty() ? messages.back() : failure;
    last += (last.empty() ? "" : "\n") + note;
  }
  for (const std::string& message : messages) front_end_.Tell(message);
  if (!failure.empty()) front_end_.Fail(failure);
}

template <typename Operation>
void Pages::Run(Form& form, const char* name, Operation operation) {
  Outcome outcome;
  if (RunQuietly(form, name, operation, outcome)) Show(outcome);
}

void Pages::FormCreate(Form& form) {
  SplitPageFields fields = SplitPage(form);
  // The period ends today at every start, also when reading the settings
  // fails before it gets that far.
  fields.period_end = textlog::WithTimeOfDay(textlog::Now(), fields.period_end);
  try {
    LoadSettings(settings_file_, fields, textlog::Now());
  } catch (const textlog::Failure& failure) {
    SetSplitPage(form, fields);  // what was read so far stays
    front_end_.Fail(failure.Shown());
    return;
  }
  SetSplitPage(form, fields);
}

void Pages::Button7Click(Form& form) {
  Run(form, "条件分割", [&](Progress* progress) {
    // A date field that does not hold a day is refused before anything
    // else: the split never runs over a period the user did not type.
    for (const std::string& typed : form.InvalidDate) {
      if (!typed.empty()) textlog::ThrowNotADateTime(TypedNumber(typed));
    }
    const SplitRequest request = InUse(SplitRequestOf(form));
    FrontEndSink sink(pending_);
    if (!CheckSplitInputs(request, sink) || !CheckSplitCriteria(request, sink)) return;
    // The page is remembered once the request passes its checks (a
    // configuration folder may be new).
    textlog::MakeFolders(std::string(textlog::FolderPart(settings_file_)));
    SaveSettings(settings_file_, SplitPage(form));
    RunConditionalSplit(request, sink, progress);
  });
}

void Pages::Button9Click(Form& form) {
  bool counted = false;
  Run(form, "試合数チェック", [&](Progress* progress) {
    FrontEndSink sink(pending_);
    form.Edit[kGameCountEdit] = std::to_string(CountGames(form.Edit[kByCountLogEdit], -1, progress, &sink));
    counted = true;
  });
  // The count is heard as well as shown, the field called by its name (a
  // failure has its box instead).
  if (counted) {
    front_end_.Announce(AccessibleNameOf(ControlKind::kEdit, kGameCountEdit).name + " " + form.Edit[kGameCountEdit]);
  }
}

void Pages::Button11Click(Form& form) {
  Run(form, "試合数分割", [&](Progress* progress) {
    FrontEndSink sink(pending_);
    const SplitByCountRequest request =
        InUse({TypedNumber(form.Edit[kGameCountEdit]), TypedNumber(form.Edit[kGamesPerFileEdit]),
               form.Edit[kByCountOutputEdit], form.Edit[kByCountLogEdit]});
    if (CheckSplitByCount(request, sink)) RunSplitByCount(request, sink, progress);
  });
}

void Pages::Button12Click(Form& form) {
  Run(form, "mjscore結合", [&](Progress* progress) {
    FrontEndSink sink(pending_);
    MergeScoreLogs(form.Edit[kMergeLog1Edit], form.Edit[kMergeLog2Edit], form.Edit[kMergeOutputEdit], sink, progress);
  });
}

void Pages::CheckOrderOf(Form& form, int edit) {
  const std::string& log = form.Edit[static_cast<std::size_t>(edit)];
  Outcome outcome;
  bool in_order = true;
  bool checked = false;
  if (!RunQuietly(form, "正規順チェック", [&](Progress* progress) {
        FrontEndSink sink(pending_);
        in_order = CheckOrder(log, sink, progress);
        checked = true;
      }, outcome)) {
    return;
  }
  // The reports and the verdict (or the reports before a failure) in one
  // box; a log found out of order can be put in order from there.
  const bool offered = checked && !in_order;
  bool sort = false;
  if (!outcome.messages.empty()) sort = front_end_.List(outcome.messages, offered ? kSortOffer : "") && offered;
  outcome.messages.clear();
  Show(outcome);
  std::string output;
  if (!sort || !front_end_.ChooseOutput(SortedName(log), &output)) return;
  Run(form, "並べ替え", [&](Progress* progress) {
    FrontEndSink sink(pending_);
    RunSort({log, TypedPath(output)}, sink, progress);
  });
}

void Pages::Button16Click(Form& form) { CheckOrderOf(form, kMergeLog1Edit); }

void Pages::Button17Click(Form& form) { CheckOrderOf(form, kMergeLog2Edit); }

void Pages::Button20Click(Form& form) {
  Run(form, "ＨＮ 置換", [&](Progress* progress) {
    FrontEndSink sink(pending_);
    const ReplaceRequest request{TypedName(form.Edit[kOldNameEdit]), TypedName(form.Edit[kNewNameEdit]),
                                 form.Edit[kRenameLogEdit], form.Edit[kRenameOutputEdit]};
    if (CheckReplaceHandleName(request, sink)) RunReplaceHandleName(request, sink, progress);
  });
}

namespace {

constexpr ButtonAction ShowPage(int button, int page) {
  return {button, ButtonAction::Kind::kShowPage, page, {}, nullptr};
}
constexpr ButtonAction Choose(int button, Chooser chooser) {
  return {button, ButtonAction::Kind::kChoose, 0, chooser, nullptr};
}
constexpr ButtonAction Run(int button, void (Pages::*run)(Form&)) {
  return {button, ButtonAction::Kind::kRun, 0, {}, run};
}

// The logs share the first dialog; those of pages 2-4 propose the file
// chosen last through it. Every output starts at its own field's path (an
// output proposed from a log could be the live log itself), through the
// second dialog, so that no output becomes the logs' next proposal.
constexpr Chooser LogOf(int edit, bool propose_field) {
  return {kLogsDialog, edit, propose_field, Chooser::Purpose::kOpen};
}
constexpr Chooser OutputOf(int edit) { return {kOutputsDialog, edit, true, Chooser::Purpose::kSave}; }

constexpr ButtonAction kActions[] = {
    ShowPage(kSplitPageButton, kSplitPage),
    ShowPage(kByCountPageButton, kByCountPage),
    ShowPage(kMergePageButton, kMergePage),
    ShowPage(kRenamePageButton, kRenamePage),
    Choose(kSplitLogBrowseButton, LogOf(kSplitLogEdit, true)),  // the first page's log: its own field
    Choose(kSplitOutputBrowseButton, OutputOf(kSplitOutputEdit)),
    Run(kSplitButton, &Pages::Button7Click),
    Choose(kByCountLogBrowseButton, LogOf(kByCountLogEdit, false)),
    Run(kCountGamesButton, &Pages::Button9Click),
    Choose(kByCountOutputBrowseButton, OutputOf(kByCountOutputEdit)),
    Run(kSplitByCountButton, &Pages::Button11Click),
    Run(kMergeButton, &Pages::Button12Click),
    Choose(kMergeLog1BrowseButton, LogOf(kMergeLog1Edit, false)),
    Choose(kMergeLog2BrowseButton, LogOf(kMergeLog2Edit, false)),
    Choose(kMergeOutputBrowseButton, OutputOf(kMergeOutputEdit)),
    Run(kCheckOrder1Button, &Pages::Button16Click),
    Run(kCheckOrder2Button, &Pages::Button17Click),
    Choose(kRenameLogBrowseButton, LogOf(kRenameLogEdit, false)),
    Choose(kRenameOutputBrowseButton, OutputOf(kRenameOutputEdit)),
    Run(kRenameButton, &Pages::Button20Click),
};

// Every button once, in order: Button<n> at [n - 1].
constexpr bool InButtonOrder() {
  int n = 0;
  for (const ButtonAction& action : kActions) {
    if (action.button != ++n) return false;
  }
  return n == kButtons;
}
static_assert(InButtonOrder());

}  // namespace

std::span<const ButtonAction> ButtonActions() { return kActions; }

const ButtonAction& ActionOf(int button) {
  if (button < 1 || button > kButtons) throw std::out_of_range("no such button");
  return kActions[button - 1];
}

void Click(int button, ButtonHandler& window) {
  const ButtonAction& action = ActionOf(button);
  switch (action.kind) {
    case ButtonAction::Kind::kShowPage:
      window.ShowPage(action.page);
      break;
    case ButtonAction::Kind::kChoose:
      window.Choose(action.chooser);
      break;
    case ButtonAction::Kind::kRun:
      window.Press(action.run);
      break;
  }
}

}  // namespace pokunari
