// pokunari-cli: the operations of the pokunari window from a terminal.
//
// Every text the window would show in a message box goes to standard output,
// one line each, in order. A failure the window would show in its error box
// goes to standard error with exit status 1; a usage error exits 2; a request
// refused by a check exits 3. On a terminal, standard error shows how far
// the input has been read; Ctrl+C stops the operation as a failure there
// (nothing at the output path changes), says so and exits 130.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/terminal.h"
#include "files/failure.h"
#include "files/in_place_guard.h"
#include "files/notices.h"
#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/sort.h"
#include "operations/split_by_count.h"
#include "operations/typed_text.h"
#include "textlog/cp932.h"
#include "textlog/date_time.h"

namespace {

using pokunari::MessageSink;
using textlog::DateTime;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRefused = 3;
constexpr int kExitOutOfOrder = 4;
constexpr int kExitStopped = 130;  // as a shell reports a process ended by Ctrl+C

// One line on standard error, redrawn as the percentage grows, only when
// standard error is a terminal; wiped before a message or a failure is
// printed, and at the end.
class TerminalProgress : public pokunari::Progress {
 public:
  explicit TerminalProgress(const char* what) : what_(what), shown_(terminal::ErrorIsTerminal()) { active_ = this; }
  ~TerminalProgress() override {
    Wipe();
    active_ = nullptr;
  }
  // Wipes the line of the progress being shown, if any; the next report
  // draws it again.
  static void WipeActive() {
    if (active_) active_->Wipe();
  }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  bool Continue(std::uint64_t done, std::uint64_t total) override {
    if (terminal::interrupted) return false;
    if (!shown_) return true;
    const long long step = total > 0 ? static_cast<long long>(done * 100 / total) : static_cast<long long>(done >> 20);
    if (step == last_ && drawn_) return true;
    last_ = step;
    char line[128];
    if (total > 0) {
      std::snprintf(line, sizeof line, "\r%s %lld%% (%llu / %llu MiB)\033[K", what_, step,
                    static_cast<unsigned long long>(done >> 20), static_cast<unsigned long long>(total >> 20));
    } else {
      std::snprintf(line, sizeof line, "\r%s %lld MiB\033[K", what_, step);
    }
    std::cerr << line << std::flush;
    drawn_ = true;
    return true;
  }

 private:
  void Wipe() {
    if (!drawn_) return;
    std::cerr << "\r\033[K" << std::flush;
    drawn_ = false;
  }

  static inline TerminalProgress* active_ = nullptr;
  const char* what_;
  bool shown_;
  bool drawn_ = false;
  long long last_ = -1;
};

class StdoutSink : public MessageSink {
 public:
  void Show(const std::string& text) override {
    TerminalProgress::WipeActive();
    std::cout << text << '\n' << std::flush;
    ++shown;
  }
  int shown = 0;
};

// Keeps the texts an operation shows, to be printed after what the CLI
// prints of its result.
class HeldSink : public MessageSink {
 public:
  void Show(const std::string& text) override { held.push_back(text); }
  std::vector<std::string> held;
};

struct UsageError {
  std::string message;
};

// --no-trash: a file replaced is removed, not put in the trash.
bool no_trash = false;

void AddNoTrash(CLI::App* cmd) {
  cmd->add_flag("--no-trash", no_trash,
                "remove the files OUT replaces instead of moving them to the trash (where they can be brought back)");
}

// A day given as YYYY/MM/DD (any form of a date alone that the log's date
// reader takes), at the given time of day, as a date picker holds it.
DateTime DayAt(const std::string& option, const std::string& text, DateTime time_of_day) {
  std::optional<DateTime> day;
  if (text.find('/') != std::string::npos && text.find(':') == std::string::npos) {
    try {
      day = textlog::ParseDateTime(text);
    } catch (const textlog::Failure&) {
    }
  }
  if (!day) throw UsageError{option + ": not a date (YYYY/MM/DD): " + textlog::ShowableUtf8(text)};
  return textlog::WithTimeOfDay(*day, time_of_day);
}

struct SplitOptions {
  std::string in, out;
  std::vector<int> kinds;
  std::vector<std::string> names;
  bool any_user = false;
  std::string from = "2001/06/14";
  std::string to;
  bool whole_period = false;
  bool complete_only = false;
  std::string contains, lacks;  // the keyword, with the choice it is given by
  bool keyword_contained = false;
};

int RunSplit(const SplitOptions& o) {
  if (o.names.size() > pokunari::kUserNameCount) {
    throw UsageError{"--name: at most " + std::to_string(pokunari::kUserNameCount) + " names"};
  }
  pokunari::SplitRequest request;
  request.input_path = o.in;
  request.output_path = o.out;
  for (int kind : o.kinds) request.kinds[static_cast<std::size_t>(kind - 1)] = true;
  request.names.fill(pokunari::UnusedNameText());
  for (std::size_t i = 0; i < o.names.size(); ++i) request.names[i] = pokunari::TypedName(o.names[i]);
  request.any_user = o.any_user;
  // The pickers' built-in times of day stay whatever day is picked.
  request.period_start = DayAt("--from", o.from, textlog::EncodeTime(17, 19, 4));
  request.period_end = o.to.empty()
                           ? textlog::WithTimeOfDay(textlog::Now(), textlog::EncodeTime(17, 19, 17))
                           : DayAt("--to", o.to, textlog::EncodeTime(17, 19, 17));
  request.whole_period = o.whole_period;
  request.complete_only = o.complete_only;
  request.keyword = pokunari::TypedName(o.keyword_contained ? o.contains : o.lacks);
  request.keyword_contained = o.keyword_contained;
  request.bare_output_in_current_folder = true;

  request = pokunari::InUse(request);
  StdoutSink sink;
  if (!pokunari::CheckSplitInputs(request, sink)) return kExitRefused;
  if (!pokunari::CheckSplitCriteria(request, sink)) return kExitRefused;
  TerminalProgress progress("条件分割");
  pokunari::RunConditionalSplit(request, sink, &progress);
  return kExitOk;
}

void AddSplit(CLI::App& app, SplitOptions& o, std::function<int()>& action) {
  CLI::App* cmd = app.add_subcommand("split", "Conditional split: copy the games that match into OUT");
  cmd->add_option("IN", o.in, "the score log to read")->required();
  cmd->add_option("OUT", o.out, "the file to write (replaced; a name alone is a file in the current folder)")
      ->required();
  cmd->add_option("--kind", o.kinds,
                  "table kind to copy, 1..14 as the check boxes (repeatable): "
                  "1-5 東風荘 チャット/ワイワイ/ラン(普)/ラン(上)/ラン(超), "
                  "6-10 第二東風荘 the same, 11 東風戦(赤入り), 12 三人打ちワイワイ, 13 R1600, 14 R1850")
      ->check(CLI::Range(1, 14))
      ->allow_extra_args(false);
  cmd->add_option("--name", o.names,
                  "a player's handle name (repeatable, at most 8; unused fields hold \"/未使用\")")
      ->allow_extra_args(false);
  cmd->add_flag("--any-user", o.any_user, "copy games of any player (任意のユーザー名)");
  cmd->add_option("--from", o.from, "first day of the period, YYYY/MM/DD (default 2001/06/14)");
  cmd->add_option("--to", o.to, "last day of the period, YYYY/MM/DD (default today)");
  cmd->add_flag("--whole-period", o.whole_period, "ignore the period (全期間)");
  cmd->add_flag("--complete-only", o.complete_only, "skip games broken off (途中終了はコピーしない)");
  CLI::Option* contains =
      cmd->add_option("--contains", o.contains, "copy only games holding TEXT in one of their lines (キーワード, 含まれる)");
  CLI::Option* lacks =
      cmd->add_option("--lacks", o.lacks, "copy only games holding TEXT in none of their lines (キーワード, 含まれない)")
          ->excludes(contains);
  contains->type_name("TEXT");
  lacks->type_name("TEXT");
  AddNoTrash(cmd);
  cmd->callback([cmd, &o, &action] {
    o.keyword_contained = cmd->count("--contains") > 0;
    action = [&o] { return RunSplit(o); };
  });
}

// The arguments of the other subcommands; each uses the ones it names.
struct PathOptions {
  std::string in, out, a, b;
  std::string per = "1000", games;
  bool games_given = false;
  std::string old_name, new_name;
};

void AddCount(CLI::App& app, PathOptions& o, std::function<int()>& action) {
  CLI::App* cmd = app.add_subcommand("count", "Game count: print the number of games of IN");
  cmd->add_option("IN", o.in, "the score log to read")->required();
  cmd->callback([&o, &action] {
    action = [&o] {
      TerminalProgress progress("試合数チェック");
      HeldSink after;  // a NUL that ended the text, said after the count
      const long long games = pokunari::CountGames(o.in, -1, &progress, &after);
      TerminalProgress::WipeActive();  // the count on a line of its own
      std::cout << games << '\n';
      StdoutSink sink;
      for (const std::string& text : after.held) sink.Show(text);
      return kExitOk;
    };
  });
}

void AddSplitCount(CLI::App& app, PathOptions& o, std::function<int()>& action) {
  CLI::App* cmd = app.add_subcommand(
      "split-count", "Split by count: write OUT's base + 1, 2, ... + .txt, each holding N games of IN");
  cmd->add_option("IN", o.in, "the score log to read")->required();
  cmd->add_option("OUT", o.out, "the output path; must end in .txt, which the numbers go in front of")->required();
  cmd->add_option("--per", o.per, "games per file, at least 10 (default 1000)");
  cmd->add_option("--games", o.games, "the game count that gates the split (default: the count of IN)");
  AddNoTrash(cmd);
  cmd->callback([cmd, &o, &action] {
    o.games_given = cmd->count("--games") > 0;
    action = [&o] {
      // The count field holds the count of IN unless a text was given, as
      // after pressing the count button. It only gates the split (at least
      // one game), so counting stops at the first game.
      const std::string count_text =
          o.games_given ? pokunari::TypedNumber(o.games) : std::to_string(pokunari::CountGames(o.in, 1));
      StdoutSink sink;
      TerminalProgress progress("試合数分割");
      const pokunari::SplitByCountRequest request =
          pokunari::InUse({count_text, pokunari::TypedNumber(o.per), o.out, o.in});
      if (!pokunari::CheckSplitByCount(request, sink)) return kExitRefused;
      pokunari::RunSplitByCount(request, sink, &progress);
      return kExitOk;
    };
  });
}

void AddCheckOrder(CLI::App& app, PathOptions& o, std::function<int()>& action) {
  CLI::App* cmd = app.add_subcommand("check-order", "Order check: report games that start before the game above");
  cmd->add_option("IN", o.in, "the score log to check")->required();
  cmd->callback([&o, &action] {
    action = [&o] {
      StdoutSink sink;
      TerminalProgress progress("正規順チェック");
      return pokunari::CheckOrder(o.in, sink, &progress) ? kExitOk : kExitOutOfOrder;
    };
  });
}

void AddMerge(CLI::App& app, PathOptions& o, std::function<int()>& action) {
  CLI::App* cmd = app.add_subcommand("merge", "Merge: A's and B's games by start time into OUT");
  cmd->add_option("A", o.a, "the first log; its game is kept when both start in the same minute")->required();
  cmd->add_option("B", o.b, "the second log")->required();
  cmd->add_option("OUT", o.out, "the file to write (replaced; may be A or B)")->required();
  AddNoTrash(cmd);
  cmd->callback([&o, &action] {
    action = [&o] {
      StdoutSink sink;
      TerminalProgress progress("mjscore結合");
      pokunari::MergeScoreLogs(o.a, o.b, o.out, sink, &progress);
      return kExitOk;
    };
  });
}

void AddSort(CLI::App& app, PathOptions& o, std::function<int()>& action) {
  CLI::App* cmd = app.add_subcommand("sort", "Sort: IN's games in start-time order into OUT");
  cmd->add_option("IN", o.in, "the score log to read")->required();
  cmd->add_option("OUT", o.out, "the file to write (replaced; may be IN)")->required();
  AddNoTrash(cmd);
  cmd->callback([&o, &action] {
    action = [&o] {
      StdoutSink sink;
      TerminalProgress progress("並べ替え");
      pokunari::RunSort({o.in, o.out}, sink, &progress);
      return kExitOk;
    };
  });
}

void AddReplaceName(CLI::App& app, PathOptions& o, std::function<int()>& action) {
  CLI::App* cmd = app.add_subcommand("replace-hn", "Handle-name replacement: IN with one name replaced, into OUT");
  cmd->add_option("IN", o.in, "the score log to read")->required();
  cmd->add_option("OUT", o.out, "the file to write (replaced; may be IN)")->required();
  cmd->add_option("--old", o.old_name, "the handle name to replace (required; '' for the empty name)")->required();
  cmd->add_option("--new", o.new_name, "the handle name to put in its place (required; '' for the empty name)")
      ->required();
  AddNoTrash(cmd);
  cmd->callback([&o, &action] {
    action = [&o] {
      StdoutSink sink;
      // A name CP932 cannot hold ends the replacement after its warning,
      // with nothing written: a refusal.
      TerminalProgress progress("HN置換");
      const pokunari::ReplaceRequest request{pokunari::TypedName(o.old_name), pokunari::TypedName(o.new_name), o.in,
                                             o.out};
      if (!pokunari::CheckReplaceHandleName(request, sink)) return kExitRefused;
      pokunari::RunReplaceHandleName(request, sink, &progress);
      return kExitOk;
    };
  });
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"pokunari-cli: split, count, check, sort, merge and rename in mahjong score logs (mjscore.txt)",
               "pokunari-cli"};
  app.set_version_flag("--version", POKUNARI_VERSION);
  app.require_subcommand(1);
  // "/tmp/x" is a path, not an option, also on Windows.
  app.allow_windows_style_options(false);
  terminal::UseUtf8Output();

  std::function<int()> action;
  SplitOptions split;
  AddSplit(app, split, action);
  PathOptions paths;
  AddCount(app, paths, action);
  AddSplitCount(app, paths, action);
  AddCheckOrder(app, paths, action);
  AddMerge(app, paths, action);
  AddSort(app, paths, action);
  AddReplaceName(app, paths, action);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    app.exit(e, std::cerr, std::cerr);
    return kExitUsage;
  }

  terminal::CatchInterrupt();
  textlog::SetReplacedFiles(no_trash ? textlog::ReplacedFiles::kRemoved : textlog::ReplacedFiles::kToTrash);
  textlog::SetWaitNotice([](const std::string& text) {
    TerminalProgress::WipeActive();
    std::cerr << text << '\n' << std::flush;
  });
  int status = kExitFailure;
  try {
    status = action();
  } catch (const UsageError& e) {
    std::cerr << e.message << '\n';
    status = kExitUsage;
  } catch (const textlog::Stopped& s) {
    std::cerr << s.message() << '\n';
    status = kExitStopped;
  } catch (const textlog::Failure& f) {
    std::cerr << f.Shown() << '\n';
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
  }
  // Where a file replaced was kept because no trash took it: after the
  // operation's own lines, whatever its end.
  for (const std::string& note : textlog::TakeKeptNotes()) std::cout << note << '\n';
  std::cout << std::flush;
  return status;
}
