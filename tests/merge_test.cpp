/*
 * Runs MergeScoreLogs and CheckOrder on small logs built in memory and compares output bytes,
 * shown messages and failure texts. Game and Log build the lines, Crlf turns them into file bytes,
 * and Labels reads the order of the games back from the merged file. The Merge fixture holds one
 * folder and one sink for a whole test, so messages add up over several runs unless a test clears
 * them. Several failure cases have two faults at once, and the message tells which was met first.
 */
#include <gtest/gtest.h>

#include "files/failure.h"
#include "operations/merge.h"
#include "tests/test_support.h"

namespace {

using testing_support::Crlf;
using testing_support::Exists;
using testing_support::Join;
using testing_support::ReadFile;
using testing_support::RecordingSink;
using testing_support::Sj;
using testing_support::TempDir;
using testing_support::WriteFile;
using Lines = std::vector<std::string>;

// A game started on 2002/01/10 at `time` (HH:MM), with a label line to tell
// games apart.
Lines Game(const std::string& time, const std::string& label, const std::string& date = "2002/01/10") {
  // The label's two leading spaces matter: Labels finds a label by them. The empty last line
  // belongs to the game and is copied with it.
  return {Sj("===== 東風戦：ランキング卓 1卓 開始 " + date + " " + time + " ====="), "  " + label, ""};
}

// Games "A1", "A2", ... at the given times.
Lines Log(const std::string& prefix, const std::vector<std::string>& times) {
  // Log("A", {"10:00", "10:05"}) gives six lines, three for A1 and three for A2.
  Lines lines;
  for (std::size_t i = 0; i < times.size(); ++i) {
    Lines g = Game(times[i], prefix + std::to_string(i + 1));
    lines.insert(lines.end(), g.begin(), g.end());
  }
  return lines;
}

// The labels of the games in merged output, in order.
Lines Labels(const std::string& bytes) {
  Lines labels;
  std::size_t at = 0;
  // A match is a line break followed by two spaces, so a label on the very first line would not be
  // found. The search resumes at the break that ends the label, because that break may also begin
  // the next match.
  while ((at = bytes.find("\r\n  ", at)) != std::string::npos) {
    std::size_t end = bytes.find("\r\n", at + 4);
    labels.push_back(bytes.substr(at + 4, end - at - 4));
    at = end;
  }
  return labels;
}

class Merge : public testing::Test {
 protected:
  // Merges `a` and `b` (bytes); returns the failure message or "".
  std::string Run(const std::string& a, const std::string& b) {
    // Both inputs are rewritten on each call, while out.txt stays from an earlier call until a
    // merge replaces it.
    WriteFile(dir / "a.txt", a);
    WriteFile(dir / "b.txt", b);
    try {
      pokunari::MergeScoreLogs(dir / "a.txt", dir / "b.txt", dir / "out.txt", sink);
    } catch (const textlog::Failure& f) {
      return f.message();
    }
    return "";
  }
  std::string Out() { return ReadFile(dir / "out.txt"); }

  TempDir dir;
  RecordingSink sink;
};

// A tie uses up one game from each log and writes A's. With A at 10:00 and B at 10:00 and 10:00,
// A1 is written, B1 is dropped, and B2 follows because A has nothing left to tie with. In the last
// case B1 (10:02) goes before A1 (10:05), and A2 (10:00) still comes after A1.
TEST_F(Merge, InterleavesByStartMinuteKeepingTheFirstLogsGameOnATie) {
  struct Case {
    std::vector<std::string> a, b;
    Lines order;
  } cases[] = {
      {{"10:00", "10:05"}, {"10:02", "10:05", "10:07"}, {"A1", "B1", "A2", "B3"}},
      {{"10:00", "10:10"}, {"10:00", "10:05"}, {"A1", "B2", "A2"}},  // B continues after a tie
      {{"10:05", "10:10"}, {"10:00"}, {"B1", "A1", "A2"}},
      {{"10:00", "10:00"}, {"10:00"}, {"A1", "A2"}},
      {{"10:00"}, {"10:00", "10:00"}, {"A1", "B2"}},
      {{"10:05", "10:00"}, {"10:02"}, {"B1", "A1", "A2"}},  // out of order: not sorted
  };
  for (const Case& c : cases) {
    sink.shown.clear();
    ASSERT_EQ(Run(Crlf(Log("A", c.a)), Crlf(Log("B", c.b))), "");
    EXPECT_EQ(Labels(Out()), c.order) << testing::PrintToString(c.a) << testing::PrintToString(c.b);
    EXPECT_EQ(sink.shown, Lines{"ソート終了"});
  }
}

TEST_F(Merge, GamesAreCopiedWholeAndPreamblesDropped) {
  const Lines a = Log("A", {"10:00", "10:05"});
  const Lines b = Log("B", {"10:02"});
  // The whole output is compared here, not just labels, so a lost empty line or a leftover
  // preamble line would show.
  ASSERT_EQ(Run(Crlf(Lines{"preamble A"}) + Crlf(a), Crlf(Lines{"preamble B", ""}) + Crlf(b)), "");
  Lines want = Game("10:00", "A1");
  for (const Lines& g : {Game("10:02", "B1"), Game("10:05", "A2")}) want.insert(want.end(), g.begin(), g.end());
  EXPECT_EQ(Out(), Crlf(want));
}

// Each game ties with itself, so the second copy is passed over; the preamble goes as in any merge
// of two logs with games.
TEST_F(Merge, MergingALogWithItselfWritesEachGameOnce) {
  const std::string log = Crlf(Lines{"preamble"}) + Crlf(Log("A", {"10:00", "10:05", "11:00"}));
  ASSERT_EQ(Run(log, log), "");
  EXPECT_EQ(Out(), Crlf(Log("A", {"10:00", "10:05", "11:00"})));
}

// When one log is empty the other is copied from its first line, preamble included, and the sole
// change is the CR LF added after an unbroken last line.
TEST_F(Merge, AnEmptyLogGivesTheOtherWhole) {
  const std::string b = Crlf(Lines{"preamble"}) + Crlf(Log("B", {"10:00"})) + "no break at end";
  ASSERT_EQ(Run("", b), "");
  EXPECT_EQ(Out(), b + "\r\n");
  ASSERT_EQ(Run(b, ""), "");
  EXPECT_EQ(Out(), b + "\r\n");
  ASSERT_EQ(Run("", ""), "");
  EXPECT_EQ(Out(), "");
  // The sink is not cleared between the runs, so the three merges leave three messages.
  EXPECT_EQ(sink.shown, (Lines{"ソート終了", "ソート終了", "ソート終了"}));
}

TEST_F(Merge, MarkerAnywhereStartsAGameAndALoneMarkerIsAGame) {
  // A's game holds a line with the marker after spaces: a game of its own,
  // whose start comes from that line.
  const Lines a = {Sj("===== 開始 2002/01/10 10:00 ====="), "  A1", Sj("  ===== 開始 2002/01/10 10:20 =====")};
  const Lines b = Log("B", {"10:10", "10:30"});
  ASSERT_EQ(Run(Crlf(a), Crlf(b)), "");
  Lines want = {a[0], a[1]};
  for (const Lines& g : {Game("10:10", "B1"), Lines{a[2]}, Game("10:30", "B2")}) want.insert(want.end(), g.begin(), g.end());
  EXPECT_EQ(Out(), Crlf(want));
}

TEST_F(Merge, LeftoversAreNotRead) {
  // B's second header is not a date; it is never compared, only appended.
  const Lines b = Join({Log("B", {"09:00"}), {"===== broken header", "  B2"}});
  ASSERT_EQ(Run(Crlf(Log("A", {"08:00"})), Crlf(b)), "");
  EXPECT_EQ(Labels(Out()), (Lines{"A1", "B1", "B2"}));
}

TEST_F(Merge, OutputMayBeAnInput) {
  WriteFile(dir / "a.txt", Crlf(Log("A", {"10:00"})));
  WriteFile(dir / "b.txt", Crlf(Log("B", {"09:00"})));
  // a.txt is both first input and output. B1 is written before A1, so A's text must still be
  // readable after output has begun; emptying a.txt at the start would lose A1.
  pokunari::MergeScoreLogs(dir / "a.txt", dir / "b.txt", dir / "a.txt", sink);
  EXPECT_EQ(Labels(ReadFile(dir / "a.txt")), (Lines{"B1", "A1"}));
}

TEST_F(Merge, FailuresWriteNothing) {
  const std::string good = Crlf(Log("A", {"10:00"}));
  struct Case {
    const char* what;
    // A search for a marker that finds none fails at the index just past the last line: 2 for two
    // lines, 1 for one line. In the second case B would give 3, so the 1 shows that A is searched
    // first.
    std::string a, b, message;
  } cases[] = {
      {"B without a marker", good, "x\r\ny\r\n", "リストのインデックスが範囲を超えています (2)"},
      {"A without a marker, scanned first", "x\r\n", "z\r\nz\r\nz\r\n", "リストのインデックスが範囲を超えています (1)"},
      {"A's header unreadable", Crlf({Sj("===== 開始 2002/01/10 1x:00 ====="), "x"}), good,
       "'2002/01/10 1x:00:00' は日付または時刻ではありません"},
      {"both unreadable: B's text converted first", Crlf({Sj("===== 開始 2002/13/01 10:00 =====")}),
       Crlf({Sj("===== 開始 2002/14/01 10:00 =====")}), "'2002/14/01 10:00:00' は日付または時刻ではありません"},
      {"two-digit year not a digit: A's built first", Crlf({Sj("===== 開始 xx/01/01")}),
       Crlf({Sj("===== 開始 yy/01/01")}), "'x' は整数ではありません"},
  };
  // The last two cases tell the order of work by whose text is named: month 14 is B's, while 'x'
  // is A's. The ":00" in the date messages is added to the header's hour and minute.
  for (const Case& c : cases) {
    sink.shown.clear();
    EXPECT_EQ(Run(c.a, c.b), c.message) << c.what;
    EXPECT_FALSE(Exists(dir / "out.txt")) << c.what;
    EXPECT_TRUE(sink.shown.empty());
  }
}

TEST_F(Merge, UnopenableFiles) {
  WriteFile(dir / "a.txt", "");
  // Returns the failure message, or an empty string when the merge succeeds. The last return
  // spells out std::string because both returns of a lambda must have the same type.
  auto failure = [&](const std::string& a, const std::string& b, const std::string& out) {
    try {
      pokunari::MergeScoreLogs(a, b, out, sink);
    } catch (const textlog::Failure& f) {
      return f.message();
    }
    return std::string();
  };
  EXPECT_EQ(failure(dir / "none.txt", dir / "a.txt", dir / "out.txt"), "ファイル " + (dir / "none.txt") + " は開けません");
  EXPECT_EQ(failure("", dir / "none.txt", dir / "out.txt"), "ファイル  は開けません");  // A first
  EXPECT_EQ(failure(dir / "a.txt", dir / "none.txt", dir / "out.txt"), "ファイル " + (dir / "none.txt") + " は開けません");
  // Two empty inputs merge without trouble, so the failure can come from the output path alone.
  EXPECT_EQ(failure(dir / "a.txt", dir / "a.txt", ""), "ファイル  を作成できません");
  EXPECT_EQ(failure(dir / "a.txt", dir / "a.txt", dir / "no/out.txt"), "ファイル " + (dir / "no/out.txt") + " を作成できません");
  EXPECT_TRUE(sink.shown.empty());
}

// The order check: one report per game earlier than the game above it.
TEST(CheckOrder, ReportsAndVerdicts) {
  struct Case {
    std::vector<std::string> times;
    Lines messages;
  } cases[] = {
      {{"10:00", "10:00", "10:05"}, {"正規順に並んでます。OKです。"}},
      {{"10:00", "09:00", "09:30"}, {"正規順にならんでません。2002/01/10 09:00:00の日時があやしいです。", "だめっぽい"}},
      {{"10:00", "09:00", "08:00"},
       {"正規順にならんでません。2002/01/10 09:00:00の日時があやしいです。",
        "正規順にならんでません。2002/01/10 08:00:00の日時があやしいです。", "だめっぽい"}},
      {{"10:00", "09:00", "11:00"}, {"正規順にならんでません。2002/01/10 09:00:00の日時があやしいです。", "だめっぽい"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "log.txt", Crlf(Join({{"preamble"}, Log("A", c.times)})));
    RecordingSink sink;
    // An orderly log shows the verdict alone, while a disorderly one shows at least one report
    // before it. One expected message therefore means the result is true.
    EXPECT_EQ(pokunari::CheckOrder(dir / "log.txt", sink), c.messages.size() == 1);
    EXPECT_EQ(sink.shown, c.messages) << testing::PrintToString(c.times);
  }
}

// The first game has none above it, so a fixed moment stands in: 12:11 on that day is too early,
// 12:12 is not.
TEST(CheckOrder, FirstGameIsMeasuredAgainst19951212) {
  TempDir dir;
  for (const auto& [time, ok] : {std::pair{"12:11", false}, std::pair{"12:12", true}}) {
    WriteFile(dir / "log.txt", Crlf(Game(time, "A1", "1995/12/12")));
    RecordingSink sink;
    EXPECT_EQ(pokunari::CheckOrder(dir / "log.txt", sink), ok) << time;
    // back() picks the verdict, since the early game also leaves a report before it.
    EXPECT_EQ(sink.shown.back(), ok ? "正規順に並んでます。OKです。" : "だめっぽい");
  }
}

// A log without games is a failure here, even an empty one, which a merge accepts. The index is
// again the number of lines: 0 for no text, 3 for three lines.
TEST(CheckOrder, Failures) {
  TempDir dir;
  struct Case {
    std::string bytes, message;
    Lines shown_before;
  } cases[] = {
      {"", "リストのインデックスが範囲を超えています (0)", {}},
      {"a\r\nb\r\nc\r\n", "リストのインデックスが範囲を超えています (3)", {}},
      {Crlf(Join({Log("A", {"10:00", "09:00"}), {"===== no start here"}})),
       "'= no start  star:00' は日付または時刻ではありません",
       {"正規順にならんでません。2002/01/10 09:00:00の日時があやしいです。"}},
      {Crlf({Sj("===== 開始 ab/01/01")}), "'a' は整数ではありません", {}},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "log.txt", c.bytes);
    RecordingSink sink;
    // Games are reported while the log is being read, so the third case shows its 09:00 report
    // before the broken header stops the check.
    try {
      pokunari::CheckOrder(dir / "log.txt", sink);
      ADD_FAILURE() << c.message;
    } catch (const textlog::Failure& f) {
      EXPECT_EQ(f.message(), c.message);
    }
    EXPECT_EQ(sink.shown, c.shown_before);  // reports stay, no verdict
  }
  RecordingSink sink;
  EXPECT_THROW(pokunari::CheckOrder("", sink), textlog::Failure);
}

}  // namespace
