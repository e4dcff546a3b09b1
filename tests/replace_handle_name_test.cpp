#include <gtest/gtest.h>

#include "files/failure.h"
#include "files/text_window.h"
#include "operations/replace_handle_name.h"
#include "tests/test_support.h"

namespace {

using pokunari::ReplaceNameInLine;
using testing_support::Crlf;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::RecordingSink;
using testing_support::Sj;
using testing_support::TempDir;
using testing_support::WriteFile;
using Lines = std::vector<std::string>;

// A result line: the place, the name from byte 7 padded to byte 20, the
// score from byte 21.
std::string ResultLine(const std::string& name_cp932, const std::string& score = "+54") {
  std::string line = Sj("  1位 ") + name_cp932;
  line.resize(20, ' ');
  return line + score;
}

TEST(ReplaceNameInLine, ResultColumnKeepsItsWidth) {
  const std::string line = Sj("  1位 ") + "abc" + std::string(9, ' ') + "other";  // 23 bytes
  ASSERT_EQ(line.size(), 23u);
  const std::string longer = ReplaceNameInLine(line, "abc", "abcdef");
  EXPECT_EQ(longer, Sj("  1位 ") + "abcdef" + std::string(6, ' ') + "other");
  EXPECT_EQ(ReplaceNameInLine(longer, "abcdef", "abc"), line);

  struct Case {
    std::string old_name, new_name;
  } cases[] = {{"abc", "x"}, {"abc", "wxyz1234abcd"}, {Sj("雀士"), Sj("あなた")}, {"abcdefghijkl", "a"}, {"abc", ""}};
  for (const Case& c : cases) {
    const std::string before = ResultLine(c.old_name);
    const std::string after = ReplaceNameInLine(before, c.old_name, c.new_name);
    EXPECT_EQ(after, ResultLine(c.new_name)) << c.new_name;
  }
}

TEST(ReplaceNameInLine, NamesWiderThanTheColumnAreNeverCut) {
  const std::string wide = "abcdefghijklmn";  // 14 bytes
  // The surplus comes out of the filler behind the name's own space; what
  // could not be removed makes the line longer.
  EXPECT_EQ(ReplaceNameInLine(ResultLine("abc"), "abc", wide), Sj("  1位 ") + wide + " +54");
  EXPECT_EQ(ReplaceNameInLine(ResultLine("abcdefghij"), "abcdefghij", wide), Sj("  1位 ") + wide + " +54");
  // A line with nothing behind the name.
  EXPECT_EQ(ReplaceNameInLine(Sj("  1位 ") + "abc ", "abc", wide), Sj("  1位 ") + wide + " ");
}

TEST(ReplaceNameInLine, OtherLines) {
  struct Case {
    const char* what;
    std::string line, old_name, new_name, want;
  } cases[] = {
      {"first of two occurrences", "  x [1]abc R1500 [2]abc R1500", "abc", "LONGNAME", "  x [1]LONGNAME R1500 [2]abc R1500"},
      {"at the start of the line", "abc rest", "abc", "Q", "Q rest"},
      {"after a space", "xx abc rest", "abc", "Q", "xx Q rest"},
      {"no space behind", "xx [1]abc", "abc", "Q", "xx [1]abc"},
      {"tail of a longer name", "  [1]xabc R1 [2]abcd R1", "abc", "Q", "  [1]xabc R1 [2]abcd R1"},
      {"tail of a longer name, then the name", "  [1]xabc R1 [2]abc R1", "abc", "Q", "  [1]xabc R1 [2]Q R1"},
      {"the trail byte of a double-byte character", Sj("ソ\\ x"), "\\", "Y", Sj("ソ\\ x")},
      {"開始 in a header", Sj("===== 東風戦：ランキング卓 1卓 開始 2002/01/10 10:00 ====="), Sj("開始"), Sj("終了"),
       Sj("===== 東風戦：ランキング卓 1卓 終了 2002/01/10 10:00 =====")},
      {"an empty new name cuts the old one out", "xxx [1]abc R1", "abc", "", "xxx [1] R1"},
      {"byte 7 in a line that is no result line", "xx [1]abc R1", "abc", "", "xx [1] R   1"},
      {"empty names change nothing", "  1位 abc          +54", "", "", "  1位 abc          +54"},
      {"equal names change nothing", ResultLine("abc"), "abc", "abc", ResultLine("abc")},
      // After the first replacement the next occurrence has moved to byte 7
      // and is replaced there too, keeping the length.
      {"second look at byte 7", "ab   x ab ", "ab", "Q", "Q   x Q  "},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceNameInLine(c.line, c.old_name, c.new_name), c.want) << c.what;
}

class ReplaceHandleName : public testing::Test {
 protected:
  std::string Run(const std::optional<std::string>& old_name, const std::optional<std::string>& new_name) {
    try {
      pokunari::ReplaceHandleName(old_name, new_name, dir / "in.txt", dir / "out.txt", sink);
    } catch (const textlog::Failure& f) {
      return f.message();
    }
    return "";
  }
  TempDir dir;
  RecordingSink sink;
};

TEST_F(ReplaceHandleName, EveryLineInOrderWithTheNameReplaced) {
  const Lines log = {"preamble abc x", Sj("===== 東風戦：ランキング卓 1卓 開始 2002/01/10 10:00 ====="),
                     "  [1]abc R1500 [2]def R1500", ResultLine("def"), ResultLine("abc"), "no break"};
  WriteFile(dir / "in.txt", Crlf(log).substr(0, Crlf(log).size() - 2));
  ASSERT_EQ(Run("abc", "abcdef"), "");
  EXPECT_EQ(ReadFile(dir / "out.txt"),
            Crlf({"preamble abcdef x", log[1], "  [1]abcdef R1500 [2]def R1500", ResultLine("def"), ResultLine("abcdef"),
                  "no break"}));
  EXPECT_EQ(sink.shown, Lines{"HN 置換終了"});
}

TEST_F(ReplaceHandleName, InvalidNamesWarnAndTheReplacementRuns) {
  WriteFile(dir / "in.txt", Crlf({"[1]a.b R1"}));
  ASSERT_EQ(Run("a.b", Sj("ソ.")), "");
  EXPECT_EQ(sink.shown, (Lines{"ＨＮに誤りがあります", "ＨＮに誤りがあります", "HN 置換終了"}));
  EXPECT_EQ(ReadFile(dir / "out.txt"), Crlf({Sj("[1]ソ. R1")}));
}

TEST_F(ReplaceHandleName, ANameCp932CannotHoldTouchesNoFile) {
  // No input exists: the operation must end before reading it.
  ASSERT_EQ(Run(std::nullopt, "ok"), "");
  ASSERT_EQ(Run("ok", std::nullopt), "");
  EXPECT_FALSE(pokunari::ReplaceHandleName("ok", std::nullopt, dir / "in.txt", dir / "out.txt", sink));
  sink.shown.pop_back();
  EXPECT_EQ(sink.shown, (Lines{"ＨＮに誤りがあります", "ＨＮに誤りがあります"}));
  EXPECT_FALSE(Exists(dir / "out.txt"));
}

// An empty old name beside a new one would put the new name before the
// first space of nearly every line: refused before the log is opened.
TEST_F(ReplaceHandleName, AnEmptyOldNameBesideANewOneIsRefused) {
  for (const std::optional<std::string>& new_name : {std::optional<std::string>("x"), std::optional<std::string>(Sj("ぽく")),
                                                      std::optional<std::string>(" "), std::optional<std::string>()}) {
    RecordingSink s;
    // No input exists: a read would fail.
    EXPECT_FALSE(pokunari::ReplaceHandleName("", new_name, dir / "in.txt", dir / "out.txt", s));
    EXPECT_EQ(s.shown, Lines{"置換前のＨＮを入れてください"});
    EXPECT_FALSE(Exists(dir / "out.txt"));
  }
  // Also over the log itself, which stays as it was.
  const std::string log = Crlf({"  [1]abc R1500 [2]def R1500", ResultLine("abc")});
  WriteFile(dir / "in.txt", log);
  EXPECT_FALSE(pokunari::ReplaceHandleName("", "x", dir / "in.txt", dir / "in.txt", sink));
  EXPECT_TRUE(ReadFile(dir / "in.txt") == log);
  // Two empty names copy the log.
  ASSERT_EQ(Run("", ""), "");
  EXPECT_TRUE(ReadFile(dir / "out.txt") == log);
}

// The names of the handle-name rule through the replacement: a name with a
// character whose second byte is 0x5C is no invalid name.
TEST_F(ReplaceHandleName, NamesAreCheckedByCharacter) {
  const struct {
    const char* name;
    bool valid;
  } names[] = {{"ソラ", true}, {"表示名", true}, {"能登", true}, {"十予", true}, {"a\\b", false}, {"ソ\"", false},
               {"ソ　", false}, {"　", false},  {"ソ\\", false},  {"ソ ラ", false}, {"ソ.", false}};
  for (const auto& n : names) {
    const std::string name = Sj(n.name);
    WriteFile(dir / "in.txt", Crlf({"  [1]" + name + " R1500 [2]def R1500", ResultLine(name)}));
    RecordingSink s;
    ASSERT_TRUE(pokunari::ReplaceHandleName(name, "xyz", dir / "in.txt", dir / "out.txt", s)) << n.name;
    EXPECT_EQ(s.shown, (n.valid ? Lines{"HN 置換終了"} : Lines{"ＨＮに誤りがあります", "HN 置換終了"})) << n.name;
    EXPECT_EQ(ReadFile(dir / "out.txt"), Crlf({"  [1]xyz R1500 [2]def R1500", ResultLine("xyz")})) << n.name;
    RecordingSink back;
    ASSERT_TRUE(pokunari::ReplaceHandleName("xyz", name, dir / "out.txt", dir / "back.txt", back)) << n.name;
    EXPECT_EQ(back.shown, (n.valid ? Lines{"HN 置換終了"} : Lines{"ＨＮに誤りがあります", "HN 置換終了"})) << n.name;
    EXPECT_EQ(ReadFile(dir / "back.txt"), ReadFile(dir / "in.txt")) << n.name;
  }
}

// The replacement works line by line: an old name holding a CR or LF stands
// in no line, whatever the log holds, and the log is copied as it stands.
TEST_F(ReplaceHandleName, AnOldNameWithALineBreakMatchesNothing) {
  const std::string log = "preamble\r\n  [1]ab R1 [2]cd R1\r\n  [1]ab\r\n R1\nab\n\n x\r\rcd \r\n" + ResultLine("ab") + "\r\n";
  WriteFile(dir / "in.txt", log);
  const std::string want = Crlf({"preamble", "  [1]ab R1 [2]cd R1", "  [1]ab", " R1", "ab", "", " x", "", "cd ",
                                 ResultLine("ab")});
  for (const std::string old_name : {"\n", "\r", "\r\n", "ab\r\n", "ab\n", "\ncd", "ab\r", "\n ", "ab\n\n x"}) {
    for (const std::string new_name : {"", "Q", "ab"}) {
      RecordingSink s;
      ASSERT_TRUE(pokunari::ReplaceHandleName(old_name, new_name, dir / "in.txt", dir / "out.txt", s));
      EXPECT_TRUE(ReadFile(dir / "out.txt") == want) << testing::PrintToString(old_name) << " " << new_name;
      EXPECT_EQ(s.shown.back(), "HN 置換終了");
    }
  }
  // A name with a line break in a log read a few bytes at a time.
  textlog::TextWindow::SetChunkForTesting(3);
  RecordingSink s;
  pokunari::ReplaceHandleName("\n", "Q", dir / "in.txt", dir / "out.txt", s);
  textlog::TextWindow::SetChunkForTesting(0);
  EXPECT_TRUE(ReadFile(dir / "out.txt") == want);
}

// A new name holding a line break would cut each renamed line in two:
// refused before the log is opened, with the rule's message once.
TEST_F(ReplaceHandleName, ANewNameWithALineBreakIsRefused) {
  const std::string log = Crlf({"  [1]ab R1 [2]cd R1", ResultLine("ab")});
  WriteFile(dir / "in.txt", log);
  for (const std::string new_name : {"\n", "\r", "Q\r\n", "a b\n"}) {
    RecordingSink s;
    EXPECT_FALSE(pokunari::ReplaceHandleName("ab", new_name, dir / "in.txt", dir / "in.txt", s));
    EXPECT_EQ(s.shown, Lines{"ＨＮに誤りがあります"}) << testing::PrintToString(new_name);
    EXPECT_TRUE(ReadFile(dir / "in.txt") == log);
  }
}

TEST_F(ReplaceHandleName, EmptyInputAndSamePath) {
  WriteFile(dir / "in.txt", "");
  ASSERT_EQ(Run("", ""), "");
  EXPECT_EQ(ReadFile(dir / "out.txt"), "");
  WriteFile(dir / "in.txt", "[1]abc R1\n");
  pokunari::ReplaceHandleName("abc", "xyz", dir / "in.txt", dir / "in.txt", sink);
  EXPECT_EQ(ReadFile(dir / "in.txt"), "[1]xyz R1\r\n");
}

TEST_F(ReplaceHandleName, FailuresLeaveTheInputAlone) {
  EXPECT_EQ(Run("a", "b"), "ファイル " + (dir / "in.txt") + " は開けません");
  WriteFile(dir / "in.txt", "[1]a R1\r\n");
  try {
    pokunari::ReplaceHandleName("a", "b", dir / "in.txt", dir / "no/out.txt", sink);
    ADD_FAILURE();
  } catch (const textlog::Failure& f) {
    EXPECT_EQ(f.message(), "ファイル " + (dir / "no/out.txt") + " を作成できません");
  }
  EXPECT_EQ(ReadFile(dir / "in.txt"), "[1]a R1\r\n");
  EXPECT_TRUE(sink.shown.empty());
}

}  // namespace
