// The sort: games in start-minute order, ties in log order, each game's
// bytes as they stand; refused as the order check refuses; the result
// passes the order check and merges.
#include <gtest/gtest.h>

#include <random>

#include "bench/loggen.h"
#include "files/failure.h"
#include "files/text_window.h"
#include "operations/merge.h"
#include "operations/sort.h"
#include "tests/reference_ops.h"
#include "tests/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::RecordingSink;
using testing_support::Sj;
using testing_support::TempDir;
using testing_support::WriteFile;

// A game of two lines (header and one more) starting at `start`, with `tag`
// in its second line, the breaks `br`.
std::string Game(const std::string& start, const std::string& tag, const std::string& br = "\r\n") {
  return Sj("===== 東風戦：ランキング卓 1卓 開始 " + start + " =====") + br + "  " + tag + br;
}

struct Outcome {
  std::string output;  // the output's bytes, or "(none)"
  std::vector<std::string> shown;
  std::string failure;
};

Outcome Sort(const std::string& log) {
  TempDir dir;
  WriteFile(dir / "log.txt", log);
  WriteFile(dir / "out.txt", "(none)");
  Outcome outcome;
  RecordingSink sink;
  try {
    pokunari::RunSort({dir / "log.txt", dir / "out.txt"}, sink);
  } catch (const textlog::Failure& f) {
    outcome.failure = f.message();
  }
  outcome.output = ReadFile(dir / "out.txt");
  outcome.shown = sink.shown;
  return outcome;
}

TEST(Sort, PutsGamesInOrderAsTheyStand) {
  const std::string a = Game("2016/01/02 10:00", "a"), b = Game("2016/01/02 09:00", "b"),
                    c = Game("2016/01/02 09:30", "c");
  const std::string tie1 = Game("2016/01/02 09:00", "tie1"), tie2 = Game("2016/01/02 09:00", "tie2");
  const std::string preamble = "preamble line\r\n\r\n";
  const struct {
    const char* what;
    std::string log;
    std::string want;
    long long games;
  } cases[] = {
      {"three games", a + b + c, b + c + a, 3},
      {"in order already", b + c + a, b + c + a, 3},
      {"games of one minute keep their order", a + tie1 + b + tie2, tie1 + b + tie2 + a, 4},
      {"the preamble stays first", preamble + a + b, preamble + b + a, 2},
      {"CR-only breaks stay", Game("2016/01/02 10:00", "a", "\r") + Game("2016/01/02 09:00", "b", "\r"),
       Game("2016/01/02 09:00", "b", "\r") + Game("2016/01/02 10:00", "a", "\r"), 2},
      {"LF-only and CR LF games side by side", Game("2016/01/02 10:00", "a", "\n") + b,
       b + Game("2016/01/02 10:00", "a", "\n"), 2},
      {"a last game without a final break gets one when it moves",
       a + Game("2016/01/02 09:00", "b").substr(0, b.size() - 2), b.substr(0, b.size() - 2) + "\r\n" + a, 2},
      {"a last game without a final break that stays last", b + a.substr(0, a.size() - 2), b + a.substr(0, a.size() - 2),
       2},
      {"a NUL ends the text", a + b + "\r\n" + std::string(1, '\0') + c, b + "\r\n" + a, 2},
      {"a marker inside a line starts a game there", "  x ===== " + Sj("開始 2016/01/02 11:00 =====") + "\r\n" + a,
       a + "  x ===== " + Sj("開始 2016/01/02 11:00 =====") + "\r\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t chunk : {std::size_t{0}, std::size_t{5}}) {
      textlog::TextWindow::SetChunkForTesting(chunk);
      const Outcome got = Sort(c.log);
      EXPECT_EQ(got.failure, "");
      EXPECT_TRUE(got.output == c.want) << got.output;
      // After a NUL, a second line says how much was not read.
      ASSERT_EQ(got.shown.size(), c.log.find('\0') == std::string::npos ? 1u : 2u);
      EXPECT_EQ(got.shown[0], "並べ替えました（" + std::to_string(c.games) + " 試合）");
      const reference::Outcome want = reference::Sort(c.log, "log.txt");
      EXPECT_TRUE(want.files.size() == 1 && want.files[0] == c.want);
    }
  }
  textlog::TextWindow::SetChunkForTesting(0);
}

// Refused with the order check's failures, nothing written.
TEST(Sort, RefusesWhatTheOrderCheckRefuses) {
  const std::string a = Game("2016/01/02 10:00", "a");
  const struct {
    const char* what;
    std::string log;
  } cases[] = {
      {"an empty log", ""},
      {"a NUL first", std::string(1, '\0') + a},
      {"lines but no game", "one\r\ntwo\r\nthree"},
      {"a game without a start time", a + "===== no start\r\n" + a},
      {"a game whose two-digit year is not a number", a + Sj("===== 開始 x6/01/02 10:00 =====\r\n")},
      {"a game whose date is not a date", a + Sj("===== 開始 2016/13/45 10:00 =====\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome got = Sort(c.log);
    RecordingSink order;
    std::string check_failure;
    TempDir dir;
    WriteFile(dir / "log.txt", c.log);
    try {
      pokunari::CheckOrder(dir / "log.txt", order);
    } catch (const textlog::Failure& f) {
      check_failure = f.message();
    }
    EXPECT_NE(got.failure, "");
    EXPECT_EQ(got.failure, reference::Sort(c.log, "log.txt").failure);
    // The order check's own message (its path aside).
    EXPECT_EQ(got.failure.substr(0, 10), check_failure.substr(0, 10));
    EXPECT_EQ(got.output, "(none)");
    EXPECT_TRUE(got.shown.empty());
  }
  EXPECT_EQ(Sort("one\r\ntwo\r\nthree").failure, "リストのインデックスが範囲を超えています (3)");
  EXPECT_EQ(Sort("").failure, "リストのインデックスが範囲を超えています (0)");
}

// Generated logs with games moved out of place, as a log copied together by
// hand has them: the sorted log passes the order check, holds the same
// games, and merges with a second PC's log as the logs in order would.
TEST(Sort, ASortedLogPassesTheOrderCheckAndMerges) {
  std::mt19937_64 rng(37);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    loggen::Options options;
    options.seed = static_cast<std::uint64_t>(round + 1);
    options.same_minute_fraction = 0.1;
    loggen::Generator generator(options);
    std::vector<loggen::Game> games;
    for (int g = 0; g < 300; ++g) games.push_back(generator.Next());
    std::string in_order = round % 2 ? generator.Preamble() : "";
    for (const loggen::Game& game : games) in_order += game.text;
    // Some games moved back, as in a log copied together by hand; a game
    // that shares its minute with another stays (its place among them would
    // be its new one), so that the sort gives the log in order back.
    std::vector<std::string> moved;
    for (const loggen::Game& game : games) moved.push_back(game.text);
    for (int k = 0; k < 30; ++k) {
      const std::size_t i = 1 + rng() % (moved.size() - 2);
      if (moved[i] != games[i].text || games[i - 1].start == games[i].start || games[i + 1].start == games[i].start) {
        continue;
      }
      const std::size_t to = rng() % i;
      std::string game = moved[i];
      moved.erase(moved.begin() + static_cast<long>(i));
      moved.insert(moved.begin() + static_cast<long>(to), game);
    }
    std::string log = round % 2 ? generator.Preamble() : "";
    for (const std::string& game : moved) log += game;

    TempDir dir;
    WriteFile(dir / "log.txt", log);
    RecordingSink before;
    EXPECT_FALSE(pokunari::CheckOrder(dir / "log.txt", before));
    RecordingSink sink;
    const pokunari::SortOutcome outcome = pokunari::RunSort({dir / "log.txt", dir / "sorted.txt"}, sink);
    EXPECT_EQ(outcome.games, 300);
    RecordingSink after;
    EXPECT_TRUE(pokunari::CheckOrder(dir / "sorted.txt", after));
    EXPECT_EQ(after.shown, std::vector<std::string>{"正規順に並んでます。OKです。"});
    const std::string sorted = ReadFile(dir / "sorted.txt");
    EXPECT_TRUE(sorted == in_order);

    // A second PC's log: half of the same games, then games of its own.
    loggen::Options other_options;
    other_options.seed = static_cast<std::uint64_t>(100 + round);
    other_options.first_start = games[250].start;
    loggen::Generator other(other_options);
    std::string second;
    for (std::size_t g = 0; g < 250; g += 2) second += games[g].text;
    for (int g = 0; g < 50; ++g) second += other.Next().text;
    WriteFile(dir / "second.txt", second);
    RecordingSink merged;
    pokunari::MergeScoreLogs(dir / "sorted.txt", dir / "second.txt", dir / "merged.txt", merged);
    EXPECT_EQ(merged.shown, std::vector<std::string>{"ソート終了"});
    EXPECT_TRUE(ReadFile(dir / "merged.txt") == reference::Merge(in_order, second, dir / "sorted.txt", dir / "second.txt").files.at(0));
    RecordingSink merged_order;
    EXPECT_TRUE(pokunari::CheckOrder(dir / "merged.txt", merged_order));
  }
}

// A log cut at a NUL: the sort tells how much it did not read.
TEST(Sort, TellsOfBytesAfterANul) {
  const std::string a = Game("2016/01/02 10:00", "a"), b = Game("2016/01/02 09:00", "b");
  TempDir dir;
  WriteFile(dir / "log.txt", a + b + std::string(1, '\0') + "rest of it");
  RecordingSink sink;
  const pokunari::SortOutcome outcome = pokunari::RunSort({dir / "log.txt", dir / "out.txt"}, sink);
  EXPECT_EQ(sink.shown, (std::vector<std::string>{
                            "並べ替えました（2 試合）",
                            "ファイル " + (dir / "log.txt") + " は途中の NUL 文字で終わっているので、その後の 11 バイトは読んでいません"}));
  EXPECT_EQ(outcome.games, 2);
  EXPECT_TRUE(ReadFile(dir / "out.txt") == b + a);
}

TEST(Sort, ProposesTheLogsNameWithSorted) {
  EXPECT_EQ(pokunari::SortedName("/home/u/mjscore.txt"), "/home/u/mjscore_sorted.txt");
  EXPECT_EQ(pokunari::SortedName("/home/u/mjscore"), "/home/u/mjscore_sorted.txt");
  EXPECT_EQ(pokunari::SortedName("/home/u.d/log.old.TXT"), "/home/u.d/log.old_sorted.txt");
  EXPECT_EQ(pokunari::SortedName("mjscore.txt"), "mjscore_sorted.txt");
  EXPECT_EQ(pokunari::SortedName("/home/u/.log"), "/home/u/.log_sorted.txt");
}

}  // namespace
