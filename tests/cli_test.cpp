// pokunari-cli end to end: a generated log in the real format, the split's
// output compared byte for byte with the games the generator says match.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

#include "files/windows_text.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
extern char** environ;
#endif

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "bench/loggen.h"
#include "files/failure.h"
#include "files/file_system.h"
#include "tests/test_support.h"
#include "textlog/byte_scan.h"
#include "textlog/cp932.h"
#include "textlog/date_time.h"

namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The system's reasons that end the failure messages below: Linux's in
// Japanese; Windows' in the system's language (Wine's is English).
#ifdef _WIN32
const std::string kNoSuchFile = "（" + textlog::ReasonText({ERROR_FILE_NOT_FOUND, std::system_category()}) + "）";
const std::string kFolderNamed = "（" + textlog::ReasonText({ERROR_DIRECTORY, std::system_category()}) + "）";
#else
const std::string kNoSuchFile = "（ファイルまたはフォルダーがありません）";
const std::string kFolderNamed = "（通常のファイルではありません）";
#endif

struct Result {
  int status = -1;
  std::string out, err;
};

#ifdef _WIN32
using Process = HANDLE;
using textlog::Wide;

// One argument as the C runtime splits a command line: in quotes, with the
// backslashes before a quote doubled and the quote escaped.
std::wstring Quoted(const std::string& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : Wide(arg)) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

// Starts the CLI in `cwd` (default: the test's own folder), its output going
// to files in `dir`; null when it cannot start.
Process StartCli(const TempDir& dir, const std::vector<std::string>& args, const std::string& cwd = "") {
  std::wstring command = Quoted(POKUNARI_CLI);
  for (const std::string& a : args) command += L" " + Quoted(a);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(Wide(dir / ".stdout").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileW(Wide(dir / ".stderr").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  const std::wstring folder = Wide(cwd);
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      cwd.empty() ? nullptr : folder.c_str(), &startup, &process);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

// Ends the CLI at once, as the system's task manager or OOM killer would.
void Kill(Process process) { TerminateProcess(process, 9); }

// Lines end in CR LF on Windows' standard output; the tests compare LF.
std::string WithoutCr(std::string text) {
  std::size_t at = 0;
  while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 1);
  return text;
}

// Waits for the CLI started by StartCli and collects what it wrote.
Result FinishCli(const TempDir& dir, Process process) {
  Result r;
  if (!process) return r;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  r.status = static_cast<int>(code);
  r.out = WithoutCr(ReadFile(dir / ".stdout"));
  r.err = WithoutCr(ReadFile(dir / ".stderr"));
  std::filesystem::remove(std::filesystem::u8path(dir / ".stdout"));
  std::filesystem::remove(std::filesystem::u8path(dir / ".stderr"));
  return r;
}
#else
using Process = pid_t;

// Starts the CLI in `cwd` (default: the test's own folder), its output going
// to files in `dir`; -1 when it cannot start.
Process StartCli(const TempDir& dir, const std::vector<std::string>& args, const std::string& cwd = "") {
  std::vector<std::string> all = {POKUNARI_CLI};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = dir / ".stdout", err = dir / ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? pid : -1;
}

// Ends the CLI at once, as the OOM killer would.
void Kill(Process pid) { kill(pid, SIGKILL); }

// Waits for the CLI started by StartCli and collects what it wrote.
Result FinishCli(const TempDir& dir, Process pid) {
  Result r;
  if (pid < 0) return r;
  const std::string out = dir / ".stdout", err = dir / ".stderr";
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}
#endif

Result RunCli(const TempDir& dir, const std::vector<std::string>& args, const std::string& cwd = "") {
  return FinishCli(dir, StartCli(dir, args, cwd));
}

// The header kind (generator's numbering) each check box searches for.
constexpr int kCheckBoxKind[15] = {-1, 4, 3, 0, 1, 2, 9, 8, 5, 6, 7, 3, 10, 11, 12};

struct Criteria {
  std::set<int> boxes;
  std::vector<std::string> names;  // UTF-8
  bool any_user = false;
  std::string from = "2001/06/14", to = "2030/01/01";
  bool whole_period = false, complete_only = false;
  std::string keyword;  // UTF-8; none when empty
  bool contained = false;

  std::vector<std::string> Args(const std::string& in, const std::string& out) const {
    std::vector<std::string> args = {"split", in, out, "--from", from, "--to", to};
    for (int b : boxes) args.insert(args.end(), {"--kind", std::to_string(b)});
    for (const std::string& n : names) args.insert(args.end(), {"--name", n});
    if (any_user) args.push_back("--any-user");
    if (whole_period) args.push_back("--whole-period");
    if (complete_only) args.push_back("--complete-only");
    if (!keyword.empty()) args.insert(args.end(), {contained ? "--contains" : "--lacks", keyword});
    return args;
  }
};

class CliSplit : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    games_ = new std::vector<loggen::Game>;
    loggen::Options options;
    options.seed = 20261215;
    options.player_pool = 60;  // few players, so names match often
    options.broken_fraction = 0.05;
    loggen::Generator generator(options);
    std::string log = generator.Preamble();
    for (int i = 0; i < 3000; ++i) {
      games_->push_back(generator.Next());
      log += games_->back().text;
    }
    WriteFile(*dir_ / "mjscore.txt", log);
    players_ = new std::vector<std::string>(generator.Players());
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete games_;
    delete players_;
  }

  // A typeable player of the pool (passes the handle-name rules), in UTF-8.
  static std::string Player(int i) {
    int seen = 0;
    for (const std::string& p : *players_) {
      if (p.find_first_of(" \"'.\\<>") == std::string::npos && seen++ == i) return textlog::Cp932ToUtf8(p);
    }
    return "";
  }

  static std::string Expected(const Criteria& c, int* count) {
    std::set<std::string> names;
    for (const std::string& n : c.names) names.insert(textlog::Cp932Literal(n));
    const double from = textlog::ParseDateTime(c.from), to = textlog::ParseDateTime(c.to);
    std::string out;
    *count = 0;
    for (const loggen::Game& g : *games_) {
      bool kind = false;
      for (int b : c.boxes) kind = kind || kCheckBoxKind[b] == g.kind;
      bool user = c.any_user;
      for (const std::string& p : g.players) user = user || names.count(p) > 0;
      const double day = std::floor(g.start);
      const bool period = c.whole_period || (from <= day && day <= to);
      const bool keyword =
          c.keyword.empty() ||
          textlog::ContainsAtCharacterStart(g.text, textlog::Cp932Literal(c.keyword)) == c.contained;
      if (kind && user && period && (g.complete || !c.complete_only) && keyword) {
        out += g.text;
        ++*count;
      }
    }
    return out;
  }

  static TempDir* dir_;
  static std::vector<loggen::Game>* games_;
  static std::vector<std::string>* players_;
};

TempDir* CliSplit::dir_ = nullptr;
std::vector<loggen::Game>* CliSplit::games_ = nullptr;
std::vector<std::string>* CliSplit::players_ = nullptr;

TEST_F(CliSplit, CopiesExactlyTheMatchingGames) {
  Criteria cases[] = {
      {{3, 8}, {Player(0), Player(1)}, false, "2016/03/01", "2016/06/30", false, true, "", false},
      {{2}, {}, true, "2001/06/14", "2001/06/14", true, false, "", false},
      {{11}, {}, true, "2001/06/14", "2001/06/14", true, false, "", false},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {}, true, "2001/06/14", "2001/06/14", true, false, "", false},
      {{12, 13, 14}, {Player(2)}, false, "2016/01/01", "2016/02/15", false, false, "", false},
      {{1, 5, 6, 10}, {Player(3), Player(4), Player(5), Player(6), Player(7), Player(8), Player(9), Player(10)}, false,
       "2016/02/01", "2016/09/30", false, true, "", false},
      {{3, 8}, {}, true, "2001/06/14", "2001/06/14", true, false, "ハネ満貫", true},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {}, true, "2001/06/14", "2001/06/14", true, false, "ハネ満貫",
       false},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {}, true, "2016/01/01", "2016/06/30", false, true, Player(0),
       true},
  };
  const std::string in = *dir_ / "mjscore.txt", out = *dir_ / "out.txt";
  int total = 0;
  for (const Criteria& c : cases) {
    int count = 0;
    const std::string expected = Expected(c, &count);
    total += count;
    EXPECT_GT(count, 0) << "a case that selects nothing shows little";
    Result r = RunCli(*dir_, c.Args(in, out));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(count) + "試合コピーしました\n");
    EXPECT_TRUE(ReadFile(out) == expected) << "games differ; expected " << count;
  }
  EXPECT_GT(total, 3000);  // the cases select a good share of the log
}

TEST_F(CliSplit, RefusalsPrintTheMessageAndExit3) {
  const std::string in = *dir_ / "mjscore.txt", out = *dir_ / "refused.txt";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"split", in, out, "--kind", "1", "--from", "2016/02/02", "--to", "2016/02/01"}, "期間に誤りがあります"},
      {{"split", *dir_ / "none.txt", out}, "指定されたmjscoreが存在しません"},
      {{"split", in, *dir_ / "no/out.txt", "--kind", "1"}, "保存先のディレクトリが存在しません"},
      {{"split", in, in, "--kind", "1"}, "mjscoreと保存先が同じです"},
      {{"split", in, out}, "対戦・卓種類をチェックしてください"},
      {{"split", in, out, "--kind", "1", "--name", "a b"}, "ＨＮに誤りがあります"},
      {{"split", in, out, "--kind", "1", "--name", "ok", "--name", "ソ\"ニー"}, "ＨＮに誤りがあります"},
      {{"split", in, out, "--kind", "1", "--any-user", "--name", "😀"}, "ＨＮに誤りがあります"},
      {{"split", in, out, "--kind", "1", "--any-user", "--contains", "😀"}, "キーワードに誤りがあります"},
      {{"split", in, out, "--kind", "1", "--any-user", "--lacks", "a\nb"}, "キーワードに誤りがあります"},
      {{"split", in, out, "--kind", "1", "--name", "a b", "--lacks", "😀"}, "ＨＮに誤りがあります"},
  };
  for (const Case& c : cases) {
    Result r = RunCli(*dir_, c.args);
    EXPECT_EQ(r.status, 3) << c.message;
    EXPECT_EQ(r.out, c.message + "\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(Exists(out));
}

// The log under any other name is refused and stays as it was; a name alone
// is a file in the current folder, and messages show it as typed.
TEST_F(CliSplit, OutputPaths) {
  TempDir dir;
  const std::string log = ReadFile(*dir_ / "mjscore.txt");
  WriteFile(dir / "a.txt", log);
  testing_support::MakeFolder(dir / "sub");
  std::filesystem::create_hard_link(std::filesystem::u8path(dir / "a.txt"), std::filesystem::u8path(dir / "hard.txt"));
  std::vector<std::string> spellings = {"./a.txt", "sub/../a.txt", "hard.txt", dir / "a.txt", dir.path() + "//a.txt"};
#ifndef _WIN32
  std::filesystem::create_symlink("a.txt", dir / "link.txt");
  spellings.push_back("link.txt");
#else
  spellings.push_back(".\\a.txt");
#endif
  const std::vector<std::string> before = testing_support::ListFolder(dir.path());
  for (const std::string& out : spellings) {
    Result r = RunCli(dir, {"split", "a.txt", out, "--kind", "3", "--any-user", "--whole-period"}, dir.path());
    EXPECT_EQ(r.status, 3) << out;
    EXPECT_EQ(r.out, "mjscoreと保存先が同じです\n") << out;
    EXPECT_TRUE(ReadFile(dir / "a.txt") == log) << out;
    EXPECT_EQ(testing_support::ListFolder(dir.path()), before) << out;
  }

  Result r = RunCli(dir, {"split", "a.txt", "out.txt", "--kind", "3", "--any-user", "--whole-period"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Exists(dir / "out.txt"));
  testing_support::MakeFolder(dir / "taken.txt");
  r = RunCli(dir, {"split", "a.txt", "taken.txt", "--kind", "3", "--any-user", "--whole-period"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ファイル taken.txt を作成できません（通常のファイルではありません）\n");
}

TEST_F(CliSplit, FailuresGoToStandardErrorAndExit1) {
  TempDir dir;
  testing_support::MakeFolder(dir / "sub");
  WriteFile(dir / "one-line-block.txt", textlog::Cp932Literal("===== 東風戦：ランキング卓 開始 2016/01/01 00:00 =====\r\n"));
  WriteFile(dir / "no-marker.txt", "a\r\nb\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"split", dir / "one-line-block.txt", dir / "out.txt", "--kind", "3", "--any-user"},
       "リストのインデックスが範囲を超えています (1)"},
      {{"split", dir / "no-marker.txt", dir / "out.txt", "--kind", "3"}, "リストのインデックスが範囲を超えています (2)"},
      {{"split", *dir_ / "mjscore.txt", dir / "sub/", "--kind", "3"}, "ファイル " + (dir / "sub/") + " を作成できません" + kFolderNamed},
  };
  for (const Case& c : cases) {
    Result r = RunCli(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "\n");
  }
  EXPECT_FALSE(Exists(dir / "out.txt"));
}

TEST_F(CliSplit, UsageErrorsExit2) {
  const std::string in = *dir_ / "mjscore.txt", out = *dir_ / "usage.txt";
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"split"},
      {"split", in},
      {"split", in, out, "--kind", "0"},
      {"split", in, out, "--kind", "15"},
      {"split", in, out, "--kind", "x"},
      {"split", in, out, "--from", "2016/13/01"},
      {"split", in, out, "--to", "yesterday"},
      {"split", in, out, "--to", "10:00"},
      {"split", in, out, "--bogus"},
      {"split", in, out, "--name", "1", "--name", "2", "--name", "3", "--name", "4", "--name", "5", "--name", "6",
       "--name", "7", "--name", "8", "--name", "9"},
      {"split", in, out, "--kind", "1", "--any-user", "--contains", "a", "--lacks", "b"},
      {"split", in, out, "--kind", "1", "--any-user", "--contains"},
      {"frobnicate"},
  };
  for (const auto& args : cases) {
    Result r = RunCli(*dir_, args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_EQ(r.out, "") << testing::PrintToString(args);
    EXPECT_NE(r.err, "") << testing::PrintToString(args);
  }
  EXPECT_FALSE(Exists(out));
  Result help = RunCli(*dir_, {"split", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--complete-only"), std::string::npos);
  EXPECT_NE(help.out.find("--contains"), std::string::npos);
  EXPECT_NE(help.out.find("--lacks"), std::string::npos);
}

// The other subcommands on the same generated log.
using CliOthers = CliSplit;

TEST_F(CliOthers, CountPrintsTheNumberAlone) {
  Result r = RunCli(*dir_, {"count", *dir_ / "mjscore.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "3000\n");
  r = RunCli(*dir_, {"count", *dir_ / "none.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ファイル " + (*dir_ / "none.txt") + " は開けません" + kNoSuchFile + "\n");
}

// A log whose text ends at a NUL: each subcommand prints its result, then
// the line that says so, on standard output, and exits as it would without.
TEST_F(CliOthers, ANulThatEndsTheTextIsReportedAfterTheResult) {
  TempDir dir;
  const std::string log = ReadFile(*dir_ / "mjscore.txt");
  // The NUL at the start of the 1001st game.
  std::size_t cut = 0;
  for (int game = 0; game <= 1000; ++game) cut = log.find("===== ", game == 0 ? 0 : cut + 1);
  const std::string in = dir / "cut.txt";  // (nul.txt would be the device NUL on Windows)
  WriteFile(in, log.substr(0, cut) + std::string(1, '\0') + log.substr(cut));
  const std::string nul = "ファイル " + in + " は途中の NUL 文字で終わっているので、その後の " +
                          std::to_string(log.size() - cut + 1) + " バイトは読んでいません\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"count", in}, 0, "1000\n"},
      {{"split", in, dir / "s.txt", "--kind", "3", "--any-user", "--whole-period"}, 0, ""},
      {{"split-count", in, dir / "p.txt", "--per", "400"}, 0, "分割が終了しました。\n"},
      {{"check-order", in}, 0, "正規順に並んでます。OKです。\n"},
      {{"merge", in, in, dir / "m.txt"}, 0, "ソート終了\n" + nul},
      {{"replace-hn", in, dir / "r.txt", "--old", Player(0), "--new", "x"}, 0, "HN 置換終了\n"},
  };
  for (const auto& c : cases) {
    const Result r = RunCli(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.err;
    EXPECT_EQ(r.err, "") << c.args[0];
    // The split's count line stands first, whatever it counts.
    const std::string first = c.out.empty() ? r.out.substr(0, r.out.find('\n') + 1) : c.out;
    EXPECT_EQ(r.out, first + nul) << c.args[0];
  }
  EXPECT_TRUE(ReadFile(dir / "p1.txt") + ReadFile(dir / "p2.txt") + ReadFile(dir / "p3.txt") == log.substr(0, cut));
  // Rewritten in place, such a log is refused and stays as it was.
  const Result r = RunCli(dir, {"replace-hn", in, in, "--old", Player(0), "--new", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ファイル " + in + " の途中に NUL 文字があるので置き換えません\n");
  EXPECT_TRUE(ReadFile(in) == log.substr(0, cut) + std::string(1, '\0') + log.substr(cut));
}

TEST_F(CliOthers, SplitCountPiecesJoinedGiveTheLog) {
  TempDir dir;
  Result r = RunCli(dir, {"split-count", *dir_ / "mjscore.txt", dir / "piece.txt", "--per", "700"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "分割が終了しました。\n");
  std::string joined;
  for (int p = 1; p <= 5; ++p) {
    const std::string piece = ReadFile(dir / ("piece" + std::to_string(p) + ".txt"));
    std::size_t games = 0;
    for (std::size_t at = 0; (at = piece.find("\r\n===== ", at)) != std::string::npos; ++at) ++games;
    games += piece.starts_with("===== ");
    EXPECT_EQ(games, p < 5 ? 700u : 200u) << p;
    joined += piece;
  }
  EXPECT_FALSE(Exists(dir / "piece6.txt"));
  EXPECT_TRUE(joined == ReadFile(*dir_ / "mjscore.txt"));
}

TEST_F(CliOthers, SplitCountRefusalsAndFailures) {
  TempDir dir;
  const std::string in = *dir_ / "mjscore.txt", out = dir / "piece.txt";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"split-count", in, out, "--games", "0", "--per", "5"},
       3,
       "0試合です。試合数をチェックしてください。\n１つのファイルに保存する試合数は最低10試合です。\n",
       ""},
      {{"split-count", in, out, "--per", "9"}, 3, "１つのファイルに保存する試合数は最低10試合です。\n", ""},
      {{"split-count", in, dir / "piece.TX"}, 3, "保存先のファイル名は .txt で終わるようにしてください\n", ""},
      {{"split-count", in, out, "--games", "abc", "--per", "x"}, 1, "", "'abc' は整数ではありません\n"},
      {{"split-count", in, out, "--per", "😀"}, 1, "", "'?' は整数ではありません\n"},
      {{"split-count", dir / "none.txt", out, "--games", "5"}, 1, "", "ファイル " + (dir / "none.txt") + " は開けません" + kNoSuchFile + "\n"},
  };
  for (const Case& c : cases) {
    Result r = RunCli(dir, c.args);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(testing_support::ListFolder(dir.path()).empty());
}

// Numbered logs cut into pieces named like them: piece 1 would be the log.
TEST_F(CliOthers, SplitCountRefusesAPieceThatIsItsInput) {
  TempDir dir;
  const std::string log = ReadFile(*dir_ / "mjscore.txt");
  WriteFile(dir / "big1.txt", log);
  Result r = RunCli(dir, {"split-count", dir / "big1.txt", dir / "big.txt", "--per", "10"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "mjscoreと保存先が同じです\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ReadFile(dir / "big1.txt") == log);
  EXPECT_EQ(testing_support::ListFolder(dir.path()), std::vector<std::string>{"big1.txt"});
}

TEST_F(CliOthers, CheckOrderVerdicts) {
  Result r = RunCli(*dir_, {"check-order", *dir_ / "mjscore.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "正規順に並んでます。OKです。\n");

  TempDir dir;
  const loggen::Game& first = (*games_)[0];
  const loggen::Game& second = (*games_)[1];
  WriteFile(dir / "swapped.txt", second.text + first.text);
  r = RunCli(dir, {"check-order", dir / "swapped.txt"});
  EXPECT_EQ(r.status, 4);
  const std::string header = first.text.substr(0, first.text.find("\r\n"));
  const std::string start = header.substr(header.size() - 22, 16) + ":00";  // "YYYY/MM/DD HH:MM =====" ends it
  EXPECT_EQ(r.out, "正規順にならんでません。" + start + "の日時があやしいです。\nだめっぽい\n");
  r = RunCli(dir, {"check-order", dir / "none.txt"});
  EXPECT_EQ(r.status, 1);
}

TEST_F(CliOthers, SortPutsGamesInOrder) {
  TempDir dir;
  const loggen::Game& first = (*games_)[0];
  const loggen::Game& second = (*games_)[1];
  const loggen::Game& third = (*games_)[2];
  WriteFile(dir / "swapped.txt", third.text + first.text + second.text);
  Result r = RunCli(dir, {"sort", dir / "swapped.txt", dir / "sorted.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "並べ替えました（3 試合）\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ReadFile(dir / "sorted.txt") == first.text + second.text + third.text);
  r = RunCli(dir, {"check-order", dir / "sorted.txt"});
  EXPECT_EQ(r.out, "正規順に並んでます。OKです。\n");

  // In place, the log's old self removed (--no-trash): nothing else is left.
  r = RunCli(dir, {"sort", dir / "swapped.txt", dir / "swapped.txt", "--no-trash"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile(dir / "swapped.txt") == first.text + second.text + third.text);
  EXPECT_EQ(testing_support::ListFolder(dir.path()), (std::vector<std::string>{"sorted.txt", "swapped.txt"}));

  // The order check's failures, on standard error, nothing written.
  WriteFile(dir / "bad.txt", first.text + "===== no start\r\n");
  r = RunCli(dir, {"sort", dir / "bad.txt", dir / "out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, RunCli(dir, {"check-order", dir / "bad.txt"}).err);
  EXPECT_FALSE(Exists(dir / "out.txt"));
  r = RunCli(dir, {"sort", dir / "swapped.txt"});
  EXPECT_EQ(r.status, 2);
}

// The CLI killed at any moment of a save, in place or of many pieces: the
// log is whole, every piece there is whole, and no temporary file is left
// once the next save into the folder has run.
TEST_F(CliOthers, AKilledSaveLeavesNothingBehind) {
  const std::string log = ReadFile(*dir_ / "mjscore.txt");
  std::string big;
  while (big.size() < (8u << 20)) big += log;
  std::mt19937 random(7);
  for (int round = 0; round < 6; ++round) {
    TempDir dir, out;
    WriteFile(dir / "log.txt", big);
    const bool in_place = round % 2 == 0;
    const auto cli = in_place ? StartCli(out, {"replace-hn", dir / "log.txt", dir / "log.txt", "--old", "a", "--new", "b"})
                              : StartCli(out, {"split-count", dir / "log.txt", dir / "piece.txt", "--per", "10"});
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 600)(random)));
    Kill(cli);
    FinishCli(out, cli);
    if (in_place) {
      const std::string now = ReadFile(dir / "log.txt");
      EXPECT_EQ(now.size(), big.size()) << round;  // the old log or the new one, whole
    }
    // One killed right around its swap may leave a temporary file: the next
    // save into the folder clears it away.
    RunCli(out, {"replace-hn", dir / "log.txt", dir / "log.txt", "--old", "x", "--new", "y"});
    for (const std::string& name : testing_support::ListFolder(dir.path())) {
      EXPECT_TRUE(name == "log.txt" || (name.rfind("piece", 0) == 0 && name.size() > 9 &&
                                        name.compare(name.size() - 4, 4, ".txt") == 0))
          << round << ": " << name;
    }
  }
}

// Two pokunari at once on one log, started together: a rename in place and
// a merge into it. Whatever their order, each that says it is done has its
// change in the log, one that fails says the log changed (or is held), and
// no game is lost or doubled, no file left behind.
TEST_F(CliOthers, TwoSavesInPlaceAtOnceLoseNothing) {
  loggen::Options options;
  options.owner = "甲";
  loggen::Generator generator(options);
  std::string log;
  for (int i = 0; i < 300; ++i) log += generator.Next().text;
  const std::string extra = testing_support::Sj(loggen::HeaderLine(0, 1, textlog::ParseDateTime("2099/01/01 00:00:00"))) + "\r\n  [1] extra\r\n";
  const auto games = [](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("===== "); at != std::string::npos; at = text.find("===== ", at + 1)) ++n;
    return n;
  };
  const std::string owner = testing_support::Sj("甲");
  for (int round = 0; round < 12; ++round) {
    TempDir dir, out1, out2;
    WriteFile(dir / "log.txt", log);
    WriteFile(dir / "extra.txt", extra);
    const auto rename = StartCli(out1, {"replace-hn", dir / "log.txt", dir / "log.txt", "--old", "甲", "--new", "乙"});
    const auto merge = StartCli(out2, {"merge", dir / "log.txt", dir / "extra.txt", dir / "log.txt"});
    const Result r1 = FinishCli(out1, rename);
    const Result r2 = FinishCli(out2, merge);
    const std::string now = ReadFile(dir / "log.txt");
    const bool renamed = now.find(owner) == std::string::npos;
    const bool merged = now.find(extra) != std::string::npos;
    for (const Result* r : {&r1, &r2}) {
      EXPECT_TRUE(r->status == 0 || r->err.find("書き換えられました") != std::string::npos ||
                  r->err.find("開いています") != std::string::npos)
          << r->status << " " << r->err;
    }
    EXPECT_TRUE(r1.status != 0 || renamed) << round << ": the rename said done, its change is not in the log";
    EXPECT_TRUE(r2.status != 0 || merged) << round << ": the merge said done, its game is not in the log";
    EXPECT_EQ(games(now), games(log) + (merged ? 1 : 0)) << round;
    EXPECT_EQ(testing_support::ListFolder(dir.path()), (std::vector<std::string>{"extra.txt", "log.txt"})) << round;
  }
}

TEST_F(CliOthers, MergeOfOverlappingLogs) {
  // Each game goes to A, to B or to both; a game in both ties and is
  // written once, from A.
  std::string a = "preamble A\r\n", b = "preamble B\r\n", want;
  for (std::size_t i = 0; i < games_->size(); ++i) {
    const std::string& text = (*games_)[i].text;
    if (i % 3 != 1) a += text;
    if (i % 3 != 0) b += text;
    want += text;
  }
  TempDir dir;
  WriteFile(dir / "a.txt", a);
  WriteFile(dir / "b.txt", b);
  Result r = RunCli(dir, {"merge", dir / "a.txt", dir / "b.txt", dir / "out.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ソート終了\n");
  EXPECT_TRUE(ReadFile(dir / "out.txt") == want);

  r = RunCli(dir, {"merge", dir / "a.txt", dir / "none.txt", dir / "out2.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ファイル " + (dir / "none.txt") + " は開けません" + kNoSuchFile + "\n");
  EXPECT_FALSE(Exists(dir / "out2.txt"));
}

#ifndef _WIN32  // limits, mounts and permission bits of Linux
// Each failure ends with the system's reason, as the user reads it: a
// file-size limit, a full disk, a read-only disk, a folder the user may not
// write in. The log stays as it was and no output is left.
TEST_F(CliOthers, FailuresEndWithTheSystemsReason) {
  TempDir dir;
  const std::string log = ReadFile(*dir_ / "mjscore.txt").substr(0, 200000);
  WriteFile(dir / "log.txt", log);
  const auto refused = [&](const std::string& out, const std::string& reason) {
    const Result r = RunCli(dir, {"replace-hn", dir / "log.txt", out, "--old", "a", "--new", "b"});
    EXPECT_EQ(r.status, 1) << reason;
    EXPECT_EQ(r.err, "ファイル " + out + " を作成できません（" + reason + "）\n");
    EXPECT_FALSE(Exists(out)) << reason;
    EXPECT_EQ(ReadFile(dir / "log.txt"), log) << reason;
  };
  {
    // The limit and the ignored SIGXFSZ are the child's too.
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 64 * 1024;
    const auto handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    refused(dir / "big.txt", "ファイルが大きすぎます");
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, handler);
  }
  const std::string mnt = dir / "mnt";
  testing_support::MakeFolder(mnt);
  if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0) {  // root only
    refused(mnt + "/full.txt", "ディスクに空きがありません");
    EXPECT_EQ(mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    refused(mnt + "/read-only.txt", "読み取り専用のファイルシステムです");
    umount2(mnt.c_str(), MNT_DETACH);
  }
  if (geteuid() != 0) {  // permission bits do not stop root
    ASSERT_EQ(chmod(mnt.c_str(), 0555), 0);
    refused(mnt + "/out.txt", "アクセスが拒否されました");
    chmod(mnt.c_str(), 0755);
  }
}

// Ctrl+C (or a terminal closed, or a plain kill) while a rename in place
// waits for the client to let go of its log: the rename stops, says so,
// exits 130 and leaves the log as it was and no temporary file.
// Waits (up to 20 s) until process `pid` catches `signal`: a signal sent
// before the program has set its handlers would end it as the system does
// (a slow start, under a sanitizer on a busy machine).
bool WaitUntilCaught(pid_t pid, int signal) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    std::string status;
    try {
      status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    } catch (const std::runtime_error&) {
      return false;  // ended
    }
    const std::size_t at = status.find("SigCgt:\t");
    if (at != std::string::npos) {
      const unsigned long long caught = std::stoull(status.substr(at + 8, 16), nullptr, 16);
      if (caught >> (signal - 1) & 1) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(CliOthers, InterruptStopsWithNothingWritten) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    const std::string log = ReadFile(*dir_ / "mjscore.txt").substr(0, 300000);
    WriteFile(dir / "log.txt", log);
    // The client has the log open for writing: the save waits for it.
    const int client = open((dir / "log.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(client, 0);
    const pid_t pid = StartCli(dir, {"replace-hn", dir / "log.txt", dir / "log.txt", "--old", "a", "--new", "b"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntilCaught(pid, signal)) << signal;
    // Sent again, as a user presses Ctrl+C again, until the CLI has ended.
    std::atomic<bool> ended{false};
    std::thread again([&] {
      while (!ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, signal);
      }
    });
    const auto started = std::chrono::steady_clock::now();
    const Result r = FinishCli(dir, pid);
    ended = true;
    again.join();
    close(client);
    EXPECT_EQ(r.status, 130) << signal;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "中止しました\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << "the stop waited for the wait's end";
    EXPECT_EQ(ReadFile(dir / "log.txt"), log);
    EXPECT_EQ(testing_support::ListFolder(dir.path()), (std::vector<std::string>{"log.txt"}));
  }
}

// The log a rename in place replaces goes to the trash, with --no-trash it
// is removed.
TEST_F(CliOthers, TheReplacedLogGoesToTheTrashUnlessNoTrash) {
  TempDir dir;
  const std::string data = dir / "data";
  const char* const old = std::getenv("XDG_DATA_HOME");
  const std::string old_data = old ? old : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);  // the CLI's trash
  testing_support::MakeFolder(dir / "logs");
  const std::string path = dir / "logs" + "/log.txt";
  const std::string log = ReadFile(*dir_ / "mjscore.txt").substr(0, 30000);
  WriteFile(path, log);
  Result r = RunCli(dir, {"replace-hn", path, path, "--old", "a", "--new", "b"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ReadFile(data + "/Trash/files/log.txt") == log);
  EXPECT_NE(ReadFile(data + "/Trash/info/log.txt.trashinfo").find("Path=" + (path) + "\n"), std::string::npos);
  r = RunCli(dir, {"replace-hn", path, path, "--old", "b", "--new", "a", "--no-trash"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing_support::ListFolder(data + "/Trash/files"), std::vector<std::string>{"log.txt"});
  EXPECT_EQ(testing_support::ListFolder(dir / "logs"), std::vector<std::string>{"log.txt"});
  if (old) {
    setenv("XDG_DATA_HOME", old_data.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

// A split by count whose pieces take the names of other files (a second
// PC's log kept as mjscore2.txt beside mjscore.txt) puts each file it
// replaces in the trash, as every save does; with --no-trash they are removed.
TEST_F(CliOthers, SplitCountPutsTheFilesItsPiecesReplaceInTheTrash) {
  const char* const old = std::getenv("XDG_DATA_HOME");
  const std::string old_data = old ? old : "";
  const std::string log = ReadFile(*dir_ / "mjscore.txt").substr(0, 200000);
  const std::string other = "the second PC's log\r\n";
  for (const bool no_trash : {false, true}) {
    SCOPED_TRACE(no_trash ? "--no-trash" : "to the trash");
    TempDir dir;
    const std::string data = dir / "data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);  // the CLI's trash
    testing_support::MakeFolder(dir / "logs");
    WriteFile(dir / "logs/mjscore.txt", log);
    WriteFile(dir / "logs/mjscore2.txt", other);
    std::vector<std::string> args = {"split-count", dir / "logs/mjscore.txt", dir / "logs/mjscore.txt", "--per", "10"};
    if (no_trash) args.push_back("--no-trash");
    Result r = RunCli(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "分割が終了しました。\n");
    EXPECT_NE(ReadFile(dir / "logs/mjscore2.txt"), other);
    if (no_trash) {
      EXPECT_FALSE(Exists(data + "/Trash/files"));
    } else {
      EXPECT_EQ(testing_support::ListFolder(data + "/Trash/files"), std::vector<std::string>{"mjscore2.txt"});
      EXPECT_EQ(ReadFile(data + "/Trash/files/mjscore2.txt"), other);
      EXPECT_NE(ReadFile(data + "/Trash/info/mjscore2.txt.trashinfo").find("Path=" + (dir / "logs/mjscore2.txt") + "\n"),
                std::string::npos);
    }
  }
  if (old) {
    setenv("XDG_DATA_HOME", old_data.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

// Where no trash takes the replaced log (here a bind mount: the trash's
// rename fails across mounts), it is kept beside the new one under its
// dated name, and a line after the completion message says where.
TEST_F(CliOthers, AReplacedLogNoTrashTakesIsKeptBesideAndSaidWhere) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  TempDir dir;
  testing_support::MakeFolder(dir / "real");
  testing_support::MakeFolder(dir / "seen");
  ASSERT_EQ(mount((dir / "real").c_str(), (dir / "seen").c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  const std::string path = dir / "seen/log.txt";
  const std::string log = ReadFile(*dir_ / "mjscore.txt").substr(0, 30000);
  WriteFile(path, log);
  const char* const old = std::getenv("XDG_DATA_HOME");
  const std::string old_data = old ? old : "";
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);  // on the disk, not on the mount
  Result r = RunCli(dir, {"replace-hn", path, path, "--old", "a", "--new", "b"});
  std::vector<std::string> listed = testing_support::ListFolder(dir / "seen");
  std::string kept;
  for (const std::string& name : listed) {
    if (name != "log.txt") kept = name;
  }
  const std::string kept_bytes = kept.empty() ? "" : ReadFile(dir / "seen" + "/" + kept);
  umount2((dir / "seen").c_str(), MNT_DETACH);
  if (old) {
    setenv("XDG_DATA_HOME", old_data.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(listed.size(), 2u) << testing::PrintToString(listed);
  EXPECT_TRUE(kept.starts_with("log (pokunari ") && kept.ends_with(").txt")) << kept;
  EXPECT_TRUE(kept_bytes == log);
  EXPECT_EQ(r.out, "HN 置換終了\nファイル " + path + " の置き換えた前の版はごみ箱に移せなかったので " + dir / "seen/" + kept +
                       " として残しました (" + std::make_error_code(std::errc::cross_device_link).message() + ")\n");
}

// So is a leftover of an earlier version's save (named after a process
// long gone), which the first read in the folder sweeps: one, the other,
// or both at once, each under a name of its own that the message gives.
TEST_F(CliOthers, AnEarlierVersionsLeftoverNoTrashTakesIsKeptBesideAndSaidWhere) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  const std::string log = ReadFile(*dir_ / "mjscore.txt").substr(0, 30000);
  const std::string leftover = std::string(textlog::kTempPrefix) + textlog::MachineTag() + "-999999999-7d3c9d1a1217";
  const std::vector<std::vector<std::string>> cases = {{leftover + ".old"}, {leftover}, {leftover + ".old", leftover}};
  const char* const old = std::getenv("XDG_DATA_HOME");
  const std::string old_data = old ? old : "";
  for (const auto& leftovers : cases) {
    SCOPED_TRACE(testing::PrintToString(leftovers));
    TempDir dir;
    testing_support::MakeFolder(dir / "real");
    testing_support::MakeFolder(dir / "seen");
    ASSERT_EQ(mount((dir / "real").c_str(), (dir / "seen").c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    const std::string path = dir / "seen/log.txt";
    WriteFile(path, log);
    std::vector<std::string> kept_bytes;
    for (const std::string& name : leftovers) {
      WriteFile(dir / "seen/" + name, log + name);
      kept_bytes.push_back(log + name);
    }
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);  // on the disk, not on the mount
    const Result r = RunCli(dir, {"count", path});
    std::vector<std::string> found;
    const std::string said_before = "ファイル " + path + " の置き換えた前の版はごみ箱に移せなかったので ";
    for (std::size_t at = r.out.find(said_before); at != std::string::npos; at = r.out.find(said_before, at + 1)) {
      const std::size_t from = at + said_before.size();
      const std::size_t to = r.out.find(" として残しました (", from);
      if (to == std::string::npos) break;
      const std::string kept = r.out.substr(from, to - from);
      EXPECT_TRUE(kept.starts_with(dir / "seen/log (pokunari ")) << kept;
      EXPECT_TRUE(Exists(kept)) << kept;
      if (Exists(kept)) found.push_back(ReadFile(kept));
    }
    const std::vector<std::string> listed = testing_support::ListFolder(dir / "seen");
    umount2((dir / "seen").c_str(), MNT_DETACH);
    EXPECT_EQ(r.status, 0) << r.err;
    std::sort(found.begin(), found.end());
    std::sort(kept_bytes.begin(), kept_bytes.end());
    EXPECT_TRUE(found == kept_bytes) << r.out << testing::PrintToString(listed);
    EXPECT_EQ(listed.size(), leftovers.size() + 1) << testing::PrintToString(listed);
  }
  if (old) {
    setenv("XDG_DATA_HOME", old_data.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

// A save that waits for another pokunari's save over the same log says so on
// standard error once the wait passes a second.
TEST_F(CliOthers, AWaitForAnotherSaveIsSaid) {
  TempDir dir;
  const std::string path = dir / "log.txt";
  WriteFile(path, ReadFile(*dir_ / "mjscore.txt").substr(0, 30000));
  // Another save's lock: that of the log's folder.
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);
  std::thread release([folder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    close(folder);
  });
  const Result r = RunCli(dir, {"replace-hn", path, path, "--old", "a", "--new", "b"});
  release.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "HN 置換終了\n");
  EXPECT_EQ(r.err, "別の pokunari がファイル " + path + " を保存し終えるのを待っています\n");
  // No wait, nothing said.
  const Result quick = RunCli(dir, {"replace-hn", path, path, "--old", "b", "--new", "a"});
  EXPECT_EQ(quick.status, 0) << quick.err;
  EXPECT_EQ(quick.err, "");
}

// Only regular files are read or replaced. A FIFO named as the log is
// refused at once (it would wait for a writer for ever); a FIFO, a device or
// a symbolic link loop named as the output is refused before anything is
// written, and stays as it was.
TEST_F(CliOthers, OnlyRegularFilesAreReadOrReplaced) {
  TempDir dir;
  const std::string log = ReadFile(*dir_ / "mjscore.txt").substr(0, 30000);
  WriteFile(dir / "log.txt", log);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("loop2", (dir / "loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (dir / "loop2").c_str()), 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"count", dir / "fifo"},
                                               {"replace-hn", dir / "fifo", dir / "out.txt", "--old", "a", "--new", "b"},
                                               {"merge", dir / "fifo", dir / "log.txt", dir / "out.txt"}}) {
    const Result r = RunCli(dir, args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "ファイル " + (dir / "fifo") + " は開けません（通常のファイルではありません）\n") << args[0];
  }
  for (const std::string& output : {dir / "fifo", dir / "loop1", std::string("/dev/null")}) {
    const Result r = RunCli(dir, {"replace-hn", dir / "log.txt", output, "--old", "a", "--new", "b"});
    EXPECT_EQ(r.status, 1) << output;
    EXPECT_EQ(r.err, "ファイル " + output + " を作成できません（通常のファイルではありません）\n") << output;
  }
  struct stat st;
  ASSERT_EQ(stat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(lstat((dir / "loop1").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testing_support::ListFolder(dir.path()), (std::vector<std::string>{"fifo", "log.txt", "loop1", "loop2"}));
}

// Runs the CLI with standard output and standard error on one terminal (a
// pseudo terminal) and returns what it wrote there.
std::string ErrorOnATerminal(const std::vector<std::string>& args) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return "no pseudo terminal";
  const std::string side = ptsname(terminal);
  std::vector<std::string> all = {POKUNARI_CLI};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, side.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  std::string written;
  if (started == 0) {
    // Read as it comes (a full terminal would stop the CLI) until its side
    // is closed.
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<std::size_t>(got));
    waitpid(pid, nullptr, 0);
  }
  close(terminal);
  return written;
}

// On a terminal, a line shows how far the input has been read, in MiB
// (units of 2^20 bytes), beside the percentage.
TEST_F(CliOthers, ProgressOnATerminalCountsMiB) {
  const std::string log = ReadFile(*dir_ / "mjscore.txt");
  const std::string written = ErrorOnATerminal({"count", *dir_ / "mjscore.txt"});
  const std::string total = std::to_string(log.size() >> 20);
  EXPECT_NE(written.find("% (0 / " + total + " MiB)"), std::string::npos) << written;
  EXPECT_EQ(written.find(" MB"), std::string::npos) << written;
  // The count stands on the line the progress left clean.
  const std::size_t wiped = written.rfind("\r\033[K");
  ASSERT_NE(wiped, std::string::npos) << written;
  const std::string rest = written.substr(wiped + 4);
  EXPECT_TRUE(rest.size() > 2 && rest.find_first_not_of("0123456789\r\n") == std::string::npos) << written;
}

#endif

// Japanese folder and file names, as Windows users have them.
TEST_F(CliOthers, JapanesePaths) {
  TempDir dir;
  testing_support::MakeFolder(dir / "成績");
  const std::string log = ReadFile(*dir_ / "mjscore.txt");
  WriteFile(dir / "成績/東風荘.txt", log);
  Result r = RunCli(dir, {"split", dir / "成績/東風荘.txt", dir / "成績/春.txt", "--kind", "3", "--any-user", "--whole-period"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Exists(dir / "成績/春.txt"));
  r = RunCli(dir, {"split-count", dir / "成績/東風荘.txt", dir / "成績/分割.txt", "--per", "1000"});
  EXPECT_EQ(r.out, "分割が終了しました。\n");
  EXPECT_TRUE(ReadFile(dir / "成績/分割1.txt") + ReadFile(dir / "成績/分割2.txt") + ReadFile(dir / "成績/分割3.txt") == log);
  r = RunCli(dir, {"count", dir / "成績/無い.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ファイル " + (dir / "成績/無い.txt") + " は開けません" + kNoSuchFile + "\n");
}

TEST_F(CliOthers, ReplaceHandleName) {
  const std::string old_utf8 = Player(0);
  const std::string old_name = textlog::Cp932Literal(old_utf8);
  const std::string new_name = "NEW_NAME_12b";
  TempDir dir;
  const std::string in = *dir_ / "mjscore.txt", out = dir / "out.txt";
  Result r = RunCli(dir, {"replace-hn", in, out, "--old", old_utf8, "--new", new_name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "HN 置換終了\n");

  // Line by line: lines without the old name are unchanged, result lines keep
  // their length, and no player line names the old player any more.
  const std::string before = ReadFile(in), after = ReadFile(out);
  std::size_t pb = 0, pa = 0, changed = 0;
  while (pb < before.size()) {
    const std::size_t eb = before.find("\r\n", pb), ea = after.find("\r\n", pa);
    ASSERT_NE(ea, std::string::npos);
    const std::string lb = before.substr(pb, eb - pb), la = after.substr(pa, ea - pa);
    if (lb.find(old_name + " ") == std::string::npos) {
      EXPECT_EQ(la, lb);
    } else {
      ++changed;
      EXPECT_EQ(la.find("]" + old_name + " "), std::string::npos) << la;
      if (lb.find(old_name + " ") == 6) {
        EXPECT_EQ(la.size(), lb.size()) << la;
      }
    }
    pb = eb + 2;
    pa = ea + 2;
  }
  EXPECT_EQ(pa, after.size());
  EXPECT_GT(changed, 100u);

  // Equal names change nothing; an empty pair neither.
  for (const auto& names : {std::pair{old_utf8, old_utf8}, std::pair{std::string(), std::string()}}) {
    r = RunCli(dir, {"replace-hn", in, out, "--old", names.first, "--new", names.second});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ReadFile(out) == before);
  }

  // Both names are needed, even when empty: a forgotten one would cut the
  // other out of every line.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"replace-hn", in, dir / "m.txt", "--old", old_utf8},
        std::vector<std::string>{"replace-hn", in, dir / "m.txt", "--new", new_name},
        std::vector<std::string>{"replace-hn", in, dir / "m.txt"}}) {
    r = RunCli(dir, args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(Exists(dir / "m.txt"));
  // An empty old name beside a new one is refused before anything is read
  // (a missing log too); two empty names copy the log, as above.
  for (const std::string& from : {in, dir / "none.txt"}) {
    r = RunCli(dir, {"replace-hn", from, dir / "m.txt", "--old", "", "--new", new_name});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "置換前のＨＮを入れてください\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(Exists(dir / "m.txt"));
  }
  r = RunCli(dir, {"replace-hn", in, dir / "m.txt", "--old", "nobody_here", "--new", ""});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile(dir / "m.txt") == before);

  // Warnings; a name CP932 cannot hold writes nothing and exits 3.
  r = RunCli(dir, {"replace-hn", in, dir / "w.txt", "--old", "a b", "--new", "ソ\\"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ＨＮに誤りがあります\nＨＮに誤りがあります\nHN 置換終了\n");
  r = RunCli(dir, {"replace-hn", in, dir / "x.txt", "--old", old_utf8, "--new", "😀"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "ＨＮに誤りがあります\n");
  EXPECT_FALSE(Exists(dir / "x.txt"));
}

#ifdef _WIN32
// The CLI on a console, as in cmd.exe's window, and on pipes and files.
class CliWindows : public testing::Test {
 protected:
  // Runs the CLI with the three handles given, in the test's console.
  int RunWith(const std::vector<std::string>& args, HANDLE in, HANDLE out, HANDLE err) {
    std::wstring command = Quoted(POKUNARI_CLI);
    for (const std::string& a : args) command += L" " + Quoted(a);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
      return -1;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
  }

  TempDir dir;
};

// What a console shows, line by line without the spaces after the text.
std::wstring Screen(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return L"(no screen)";
  std::wstring screen;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
    line.resize(read);
    line.erase(line.find_last_not_of(L' ') + 1);
    screen += line + L"\n";
  }
  return screen;
}

// On a console the Japanese shows as such, and the console's code page is
// as it was before (a cmd.exe left in UTF-8 would show every other
// program's output otherwise); Ctrl+C cannot leave it changed either, as
// nothing is changed. Through a pipe the same text comes as UTF-8 bytes.
TEST_F(CliWindows, ConsoleLeftAsItWasPipesGetUtf8) {
  WriteFile(dir / "成績.txt", testing_support::Crlf(testing_support::RankingGames(3)));
  // A console of the test's own (the test runs without one or in CTest's),
  // kept to the end: the CLIs started later share it rather than each making
  // one of its own, which Wine keeps for a moment after they end, holding
  // their output files. The standard handles are the test's again after it.
  const HANDLE standard[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                             GetStdHandle(STD_ERROR_HANDLE)};
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  HANDLE keys = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  for (const UINT page : {932u, 437u}) {
    SCOPED_TRACE(page);
    ASSERT_TRUE(SetConsoleOutputCP(page));
    ASSERT_TRUE(SetConsoleCP(page));
    EXPECT_EQ(RunWith({"check-order", dir / "成績.txt"}, keys, console, console), 0);
    EXPECT_EQ(RunWith({"count", dir / "無い.txt"}, keys, console, console), 1);
    EXPECT_EQ(GetConsoleOutputCP(), page);
    EXPECT_EQ(GetConsoleCP(), page);
  }
  const std::wstring screen = Screen(console);
  EXPECT_NE(screen.find(L"正規順に並んでます。OKです。\n"), std::wstring::npos) << textlog::Narrow(screen);
  EXPECT_NE(screen.find(L" は開けません（"), std::wstring::npos) << textlog::Narrow(screen);
  CloseHandle(console);
  CloseHandle(keys);
  SetStdHandle(STD_INPUT_HANDLE, standard[0]);
  SetStdHandle(STD_OUTPUT_HANDLE, standard[1]);
  SetStdHandle(STD_ERROR_HANDLE, standard[2]);

  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  EXPECT_EQ(RunWith({"check-order", dir / "成績.txt"}, GetStdHandle(STD_INPUT_HANDLE), write_end, write_end), 0);
  CloseHandle(write_end);
  std::string bytes;
  char chunk[256];
  DWORD got = 0;
  while (::ReadFile(read_end, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(read_end);
  EXPECT_EQ(bytes, "正規順に並んでます。OKです。\r\n");
}

// Every program's manifest: the UTF-8 code page, and paths past 260
// characters where Windows takes them.
TEST_F(CliWindows, ManifestsAllowLongPaths) {
  wchar_t self[32768];
  GetModuleFileNameW(nullptr, self, 32768);
  for (const std::wstring& program : {Wide(POKUNARI_CLI), std::wstring(self)}) {
    SCOPED_TRACE(textlog::Narrow(program));
    HMODULE image = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(image);
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_TRUE(found);
    const std::string manifest(static_cast<const char*>(LockResource(LoadResource(image, found))),
                               SizeofResource(image, found));
    EXPECT_NE(manifest.find("<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8"
                            "</activeCodePage>"),
              std::string::npos);
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
                            "</longPathAware>"),
              std::string::npos);
    FreeLibrary(image);
  }
}

// A log the client wrote through the VirtualStore, in this Wine prefix's
// own known folders (Wine itself does not virtualize): found, read and
// rewritten in place by the path the client was installed at.
TEST_F(CliWindows, TheLogTheClientKeepsInTheVirtualStore) {
  const std::string program_files = textlog::Narrow(textlog::KnownFolder(FOLDERID_ProgramFilesX86)),
                    local = textlog::Narrow(textlog::KnownFolder(FOLDERID_LocalAppData));
  ASSERT_FALSE(program_files.empty());
  ASSERT_FALSE(local.empty());
  const std::string client = program_files + "\\pokunari-test-" + std::to_string(GetCurrentProcessId());
  const std::string twin_folder = local + "\\VirtualStore" + client.substr(2);
  std::filesystem::create_directories(std::filesystem::u8path(twin_folder));
  const std::string log = testing_support::Crlf(testing_support::RankingGames(4));
  WriteFile(twin_folder + "\\mjscore.txt", log);

  Result r = RunCli(dir, {"count", client + "\\mjscore.txt"});
  EXPECT_EQ(r.out, "4\n") << r.err;
  r = RunCli(dir, {"replace-hn", client + "\\mjscore.txt", client + "\\mjscore.txt", "--old", "a", "--new", "c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "HN 置換終了\n");
  const std::string rewritten = ReadFile(twin_folder + "\\mjscore.txt");
  EXPECT_NE(rewritten, log);
  EXPECT_NE(rewritten.find("[1]c "), std::string::npos);
  EXPECT_FALSE(Exists(client));
  std::filesystem::remove_all(std::filesystem::u8path(twin_folder));
}
// A Recycle Bin that would delete the replaced log for good instead of
// keeping it (under Wine: its trash folder cannot be made) is caught: the
// log is kept beside the new one under its dated name, and said so. So is
// a leftover of an earlier version's save (named after a process long
// gone), which the first read in the folder sweeps while it holds it open:
// one, the other, or both at once, each under a name of its own that the
// message gives.
TEST(CliRecycleBin, ABinThatWouldDeleteForGoodKeepsTheFileBeside) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unix_name) GTEST_SKIP() << "a Recycle Bin that deletes for good is made here only under Wine";
  const std::string log = "===== 開始 2016/01/15 22:00 =====\r\n]a \r\n";
  const std::string leftover = std::string(textlog::kTempPrefix) + textlog::MachineTag() + "-999999999-7d3c9d1a1217";
  struct Case {
    const char* what;
    std::vector<std::string> leftovers;  // each holds its own bytes: the log and its name
  };
  const Case cases[] = {
      {"the log a save replaces", {}},
      {"an earlier version's old log", {leftover + ".old"}},
      {"an earlier version's new file", {leftover}},
      {"both", {leftover + ".old", leftover}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "not-a-folder", "where the trash's folder would be");
    char* blocked = unix_name(Wide(dir / "not-a-folder").c_str());
    ASSERT_NE(blocked, nullptr);
    wchar_t old[1024];
    const DWORD had = GetEnvironmentVariableW(L"XDG_DATA_HOME", old, 1024);
    SetEnvironmentVariableW(L"XDG_DATA_HOME", Wide(blocked).c_str());
    HeapFree(GetProcessHeap(), 0, blocked);
    const std::string path = dir / "log.txt";
    WriteFile(path, log);
    std::vector<std::string> kept_bytes;
    for (const std::string& name : c.leftovers) {
      WriteFile(dir / name, log + name);
      kept_bytes.push_back(log + name);
    }
    const Result r = c.leftovers.empty() ? RunCli(dir, {"replace-hn", path, path, "--old", "a", "--new", "b"})
                                         : RunCli(dir, {"count", path});
    SetEnvironmentVariableW(L"XDG_DATA_HOME", had > 0 && had < 1024 ? old : nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.leftovers.empty()) kept_bytes.push_back(log);
    // Every file kept is where the messages say, with its own bytes.
    std::vector<std::string> found;
    const std::string said_before = "ファイル " + path + " の置き換えた前の版はごみ箱に移せなかったので ";
    for (std::size_t at = r.out.find(said_before); at != std::string::npos; at = r.out.find(said_before, at + 1)) {
      const std::size_t from = at + said_before.size();
      const std::size_t to = r.out.find(" として残しました (", from);
      ASSERT_NE(to, std::string::npos) << r.out;
      const std::string kept = r.out.substr(from, to - from);
      EXPECT_TRUE(kept.starts_with(dir / "log (pokunari ")) << kept;
      EXPECT_TRUE(Exists(kept)) << kept << " " << testing::PrintToString(testing_support::ListFolder(dir.path()));
      if (Exists(kept)) found.push_back(ReadFile(kept));
    }
    std::sort(found.begin(), found.end());
    std::sort(kept_bytes.begin(), kept_bytes.end());
    EXPECT_TRUE(found == kept_bytes) << r.out << testing::PrintToString(testing_support::ListFolder(dir.path()));
    if (c.leftovers.empty()) {
      EXPECT_TRUE(r.out.starts_with("HN 置換終了\n" + said_before)) << r.out;
    }
  }
}

#endif

}  // namespace
