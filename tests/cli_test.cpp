// pokunari-cli end to end: a generated log in the real format, the split's
// output compared byte for byte with the games the generator says match.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <set>

#include "bench/loggen.h"
#include "tests/test_support.h"
#include "textlog/cp932.h"

extern char** environ;

namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

struct Result {
  int status = -1;
  std::string out, err;
};

Result RunCli(const TempDir& dir, const std::vector<std::string>& args) {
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
  pid_t pid;
  Result r;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return r;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

// The header kind (generator's numbering) each check box searches for.
constexpr int kCheckBoxKind[15] = {-1, 4, 3, 0, 1, 2, 9, 8, 5, 6, 7, 3, 10, 11, 12};

struct Criteria {
  std::set<int> boxes;
  std::vector<std::string> names;  // UTF-8
  bool any_user = false;
  std::string from = "2001/06/14", to = "2030/01/01";
  bool whole_period = false, complete_only = false;

  std::vector<std::string> Args(const std::string& in, const std::string& out) const {
    std::vector<std::string> args = {"split", in, out, "--from", from, "--to", to};
    for (int b : boxes) args.insert(args.end(), {"--kind", std::to_string(b)});
    for (const std::string& n : names) args.insert(args.end(), {"--name", n});
    if (any_user) args.push_back("--any-user");
    if (whole_period) args.push_back("--whole-period");
    if (complete_only) args.push_back("--complete-only");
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
      if (kind && user && period && (g.complete || !c.complete_only)) {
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
      {{3, 8}, {Player(0), Player(1)}, false, "2016/03/01", "2016/06/30", false, true},
      {{2}, {}, true, "2001/06/14", "2001/06/14", true, false},
      {{11}, {}, true, "2001/06/14", "2001/06/14", true, false},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {}, true, "2001/06/14", "2001/06/14", true, false},
      {{12, 13, 14}, {Player(2)}, false, "2016/01/01", "2016/02/15", false, false},
      {{1, 5, 6, 10}, {Player(3), Player(4), Player(5), Player(6), Player(7), Player(8), Player(9), Player(10)}, false,
       "2016/02/01", "2016/09/30", false, true},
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
      {{"split", in, "out.txt", "--kind", "1"}, "保存先のディレクトリが存在しません"},
      {{"split", in, in, "--kind", "1"}, "mjscoreと保存先が同じです"},
      {{"split", in, out}, "対戦・卓種類をチェックしてください"},
      {{"split", in, out, "--kind", "1", "--name", "a b"}, "ＨＮに誤りがあります"},
      {{"split", in, out, "--kind", "1", "--name", "ok", "--name", "ソニー"}, "ＨＮに誤りがあります"},
      {{"split", in, out, "--kind", "1", "--any-user", "--name", "😀"}, "ＨＮに誤りがあります"},
  };
  for (const Case& c : cases) {
    Result r = RunCli(*dir_, c.args);
    EXPECT_EQ(r.status, 3) << c.message;
    EXPECT_EQ(r.out, c.message + "\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(Exists(out));
}

TEST_F(CliSplit, FailuresGoToStandardErrorAndExit1) {
  TempDir dir;
  mkdir((dir / "sub").c_str(), 0755);
  WriteFile(dir / "one-line-block.txt", textlog::Cp932Literal("===== 東風戦：ランキング卓 開始 2016/01/01 00:00 =====\r\n"));
  WriteFile(dir / "no-marker.txt", "a\r\nb\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"split", dir / "one-line-block.txt", dir / "out.txt", "--kind", "3", "--any-user"},
       "リストのインデックスが範囲を超えています (1)"},
      {{"split", dir / "no-marker.txt", dir / "out.txt", "--kind", "3"}, "リストのインデックスが範囲を超えています (2)"},
      {{"split", *dir_ / "mjscore.txt", dir / "sub/", "--kind", "3"}, "ファイル " + (dir / "sub/") + " を作成できません"},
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
}

}  // namespace
