/*
 * Runs the conditional split of a mjscore log against real files in a temporary folder and
 * compares the output bytes and the messages shown. A fixture holds a request with usable
 * defaults; a test changes a few conditions, builds a log from small game blocks, writes it to the
 * input path and starts the split. Log text is turned into CP932 before it is written, while
 * messages are compared as UTF-8. The later tests call the two input checks, which the split
 * itself is run without, so a request they refuse can still be split here. Messages pile up in one
 * sink over the runs of a test, so loops clear it or use a fresh one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "files/failure.h"
#include "operations/conditional_split.h"
#include "tests/test_support.h"

namespace {

using pokunari::SplitRequest;
using testing_support::Crlf;
using testing_support::Exists;
using testing_support::Join;
using testing_support::ReadFile;
using testing_support::RecordingSink;
using testing_support::Sj;
using testing_support::TempDir;
using testing_support::WriteFile;
using textlog::EncodeDate;
using textlog::EncodeTime;
using Lines = std::vector<std::string>;

// One game in the log's shape; `end` adds the closing line and the empty
// line a game played to its end has.
Lines Game(const std::string& kind, const std::string& start, const std::string& players, bool end = true) {
  // Four lines is the shape of a broken-off game: marker line, players, one round, one hand. The
  // next-to-last line is then the round, which has no "-----".
  Lines lines = {Sj("===== " + kind + " 64卓 開始 " + start + " ====="), Sj("  持点25000 " + players),
                 Sj("  東1局 0本場(リーチ0) 対面 2600 上家 -2600 "), "    * 1G1m 1d9m"};
  if (end) {
    // With the empty line after it, this closing line becomes the next-to-last line of the block,
    // the place the complete-only condition reads.
    lines.push_back(Sj("----- 64卓 終了 " + start + " -----"));
    lines.push_back("");
  }
  return lines;
}

// The kinds are kept in UTF-8, since Game() converts the whole header. In these tests box 3
// selects this kind, boxes 2 and 11 the next one, and box 14 the last.
const std::string kRanking = "東風戦：ランキング卓";
const std::string kWaiwai = "東風戦：仲間でワイワイ卓【麻雀中心】";
const std::string kSanma = "三人打ち：Rate1850";

// gtest builds a new fixture for each test, so conditions, folder and messages never carry over
// from one test to another, only between runs inside one test.
class ConditionalSplit : public testing::Test {
 protected:
  // No kind is ticked here, so a test must tick one before a game can be selected. The period runs
  // from 2001 to 2030 and takes in the dates of the sample games, so it matters only where a test
  // narrows it.
  ConditionalSplit() {
    request.input_path = dir / "mjscore.txt";
    request.output_path = dir / "out.txt";
    request.names.fill(pokunari::UnusedNameText());
    request.period_start = EncodeDate(2001, 6, 14) + EncodeTime(17, 19, 4);
    request.period_end = EncodeDate(2030, 1, 1) + EncodeTime(17, 19, 17);
  }
  // Check boxes are numbered from 1 and the array from 0: box 14 is kinds[13].
  void Tick(int check_box) { request.kinds[static_cast<std::size_t>(check_box - 1)] = true; }
  // Fields count from 0, unlike the check boxes, so the eighth field is 7. The name is stored in
  // CP932, the encoding of the log it is compared with.
  void Name(int field, const std::string& utf8) { request.names[static_cast<std::size_t>(field)] = Sj(utf8); }
  void Day(textlog::DateTime& picker, int y, int m, int d) { picker = textlog::WithTimeOfDay(EncodeDate(y, m, d), picker); }

  // Runs the split on `log`; returns the failure's message or "".
  std::string Run(const Lines& log) { return RunBytes(Crlf(log)); }
  // Takes the bytes as they are, for logs with other line breaks or without a final one. It writes
  // the input file on every call, so a test of a missing input cannot go through here.
  std::string RunBytes(const std::string& bytes) {
    WriteFile(request.input_path, bytes);
    try {
      pokunari::RunConditionalSplit(request, sink);
    } catch (const textlog::Failure& f) {
      // Only a Failure becomes a return value; another exception goes on to gtest and fails the
      // test.
      return f.message();
    }
    return "";
  }

  TempDir dir;
  SplitRequest request;
  RecordingSink sink;
};

// Box 3 drops b, although abc plays in it. Of the rest, a holds both names and is still copied
// once, c holds only def, and d has abcd, which is not the name abc. The lines before the first
// marker belong to no game and are left out, so two games remain.
TEST_F(ConditionalSplit, KeepsMatchingGamesWholeInInputOrder) {
  const Lines a = Game(kRanking, "2002/01/10 10:00", "[1]abc R1500 [2]def R1500");
  const Lines b = Game(kWaiwai, "2002/01/10 11:00", "[1]abc R1500 [2]xyz R1500");
  const Lines c = Game(kRanking, "2002/01/10 12:00", "[1]qqq R1500 [2]def R1500");
  const Lines d = Game(kRanking, "2002/01/10 13:00", "[1]abcd R1500 [2]zzz R1500");
  Tick(3);
  Name(0, "abc");
  Name(7, "def");  // the eighth field takes part like the others
  ASSERT_EQ(Run(Join({{Sj("preamble"), ""}, a, b, c, d})), "");
  EXPECT_EQ(ReadFile(request.output_path), Crlf(Join({a, c})));
  EXPECT_EQ(sink.shown, Lines{"2試合コピーしました"});
}

TEST_F(ConditionalSplit, CheckBox2AndCheckBox11SelectTheSameGames) {
  const Lines log = Join({Game(kWaiwai, "2002/01/10 10:00", "[1]a R1 [2]b R1"),
                          Game(kRanking, "2002/01/10 11:00", "[1]a R1 [2]b R1")});
  request.any_user = true;
  Tick(2);
  ASSERT_EQ(Run(log), "");
  const std::string with2 = ReadFile(request.output_path);
  // Clears box 2, so that the second run depends on box 11 alone.
  request.kinds = {};
  Tick(11);
  ASSERT_EQ(Run(log), "");
  EXPECT_EQ(ReadFile(request.output_path), with2);
  // Ties the shared result to the expected game; two equally wrong or empty outputs would pass the
  // comparison above.
  EXPECT_EQ(with2, Crlf(Game(kWaiwai, "2002/01/10 10:00", "[1]a R1 [2]b R1")));
}

TEST_F(ConditionalSplit, DefaultNamesMatchNothingButAnyUserMatchesAll) {
  const Lines log = Join({Game(kSanma, "2002/01/10 10:00", "[1]a R1 [2]b R1 [3]c R1"),
                          Game(kSanma, "2002/01/10 11:00", "[1]/未使用 R1 [2]b R1 [3]c R1")});
  // The eight fields still hold the filler text, which is compared like any other name. One game
  // is therefore copied: the second, where a player is called /未使用. Any-user then brings in both.
  Tick(14);
  ASSERT_EQ(Run(log), "");
  EXPECT_EQ(sink.shown.back(), "1試合コピーしました");
  request.any_user = true;
  ASSERT_EQ(Run(log), "");
  EXPECT_EQ(sink.shown.back(), "2試合コピーしました");
}

// The games stand one minute outside and just inside each edge of 10 January: 23:59 the day
// before, 00:00, 23:59, and 00:00 the day after. Only the middle two belong to the day.
TEST_F(ConditionalSplit, PeriodByDayBothEndsIncluded) {
  const Lines log = Join({Game(kRanking, "2002/01/09 23:59", "[1]a R1"), Game(kRanking, "2002/01/10 00:00", "[1]a R1"),
                          Game(kRanking, "2002/01/10 23:59", "[1]a R1"), Game(kRanking, "2002/01/11 00:00", "[1]a R1")});
  Tick(3);
  request.any_user = true;
  // The pickers' times of day play no part.
  request.period_start = EncodeDate(2002, 1, 10) + EncodeTime(23, 59, 59);
  // Start is now later than end by the clock, though on the same day. The checks would refuse such
  // a request; the split compares days and copies both games of that day.
  request.period_end = EncodeDate(2002, 1, 10) + EncodeTime(0, 0, 1);
  ASSERT_EQ(Run(log), "");
  EXPECT_EQ(ReadFile(request.output_path), Crlf(Join({Game(kRanking, "2002/01/10 00:00", "[1]a R1"),
                                                      Game(kRanking, "2002/01/10 23:59", "[1]a R1")})));
  // The same narrow period stays set, so four copies show that it is ignored.
  request.whole_period = true;
  ASSERT_EQ(Run(log), "");
  EXPECT_EQ(sink.shown.back(), "4試合コピーしました");
}

TEST_F(ConditionalSplit, CompleteOnlyLooksAtTheNextToLastLine) {
  // Without its empty line the closing line is last, and the next-to-last line is the hand. The
  // game counts as broken off although it has a closing line.
  Lines ended_in_last = Game(kRanking, "2002/01/10 10:00", "[1]a R1", false);
  ended_in_last.push_back(Sj("----- 64卓 終了 -----"));  // "-----" only in the last line
  // In a block of two lines the marker line is itself the next-to-last. The "-----" inside it is
  // enough for the block to pass as complete.
  const Lines two_lines = {Sj("===== 東風戦：ランキング卓 ----- 開始 2002/01/10 10:00 ====="), Sj("  [1]a R1")};
  const Lines log = Join({Game(kRanking, "2002/01/10 10:00", "[1]a R1"), Game(kRanking, "2002/01/10 11:00", "[1]a R1", false),
                          ended_in_last, two_lines});
  Tick(3);
  request.any_user = true;
  request.complete_only = true;
  ASSERT_EQ(Run(log), "");
  EXPECT_EQ(ReadFile(request.output_path), Crlf(Join({Game(kRanking, "2002/01/10 10:00", "[1]a R1"), two_lines})));
}

TEST_F(ConditionalSplit, AMarkerAnywhereInALineStartsABlock) {
  // The second marker is indented, and its kind is not the one box 3 selects. If it were not taken
  // as a marker, its two lines would be part of the first game and be copied with it.
  const Lines log = {Sj("===== 東風戦：ランキング卓 1卓 開始 2002/01/10 10:00 ====="), "[1]a R1", "x",
                     Sj("  ===== 東南戦：ランキング卓 2卓 開始 2002/01/10 11:00 ====="), "[1]a R1"};
  Tick(3);
  request.any_user = true;
  ASSERT_EQ(Run(log), "");
  EXPECT_EQ(ReadFile(request.output_path), Crlf({log[0], log[1], log[2]}));
}

TEST_F(ConditionalSplit, EmptyInputAndNoMatchWriteAnEmptyFile) {
  // Old content shows that the file is really replaced: a run without a match must leave an empty
  // file, not the earlier one.
  WriteFile(request.output_path, "earlier");
  Tick(1);
  // An input without any line is no failure, unlike an input that has lines but no marker.
  ASSERT_EQ(RunBytes(""), "");
  EXPECT_EQ(ReadFile(request.output_path), "");
  // Put back because the first run has already emptied the file; otherwise the second check would
  // pass even if nothing were written.
  WriteFile(request.output_path, "earlier");
  ASSERT_EQ(Run(Game(kRanking, "2002/01/10 10:00", "[1]a R1")), "");
  EXPECT_EQ(ReadFile(request.output_path), "");
  EXPECT_EQ(sink.shown, (Lines{"0試合コピーしました", "0試合コピーしました"}));
}

TEST_F(ConditionalSplit, LfOnlyInputGivesCrLfOutput) {
  Tick(3);
  request.any_user = true;
  // Three lines go in with two bare LFs and no final break; three come out, each ended by CR LF,
  // the last one too.
  ASSERT_EQ(RunBytes(Sj("===== 東風戦：ランキング卓 1卓 開始 2002/01/10 10:00 =====\n[1]a R1\nlast")), "");
  EXPECT_EQ(ReadFile(request.output_path), Sj("===== 東風戦：ランキング卓 1卓 開始 2002/01/10 10:00 =====\r\n[1]a R1\r\nlast\r\n"));
}

// The keyword, one more condition: a game holds it when it stands in one of
// its lines (marker line to the line before the next marker) beginning at a
// character boundary.
TEST_F(ConditionalSplit, KeywordSelectsGamesThatHoldOrLackIt) {
  // This keyword stands only before the first marker, so no game holds it, and asking for games
  // that lack it returns all three.
  const Lines preamble = {Sj("成績ファイル 九蓮宝燈"), ""};
  // In CP932 表 is 95 5C, and 5C alone is a backslash. A search by bytes would find a backslash in
  // this game; a search by characters must not.
  Lines a = Game(kRanking, "2002/01/10 10:00", "[1]abc R1500 [2]表示 R1500");
  Lines b = Game(kWaiwai, "2002/01/10 11:00", "[1]def R1500 [2]ghi R1500");
  // A backslash of its own, so the backslash keyword has exactly one game to find, b.
  b.insert(b.begin() + 3, Sj("    役満ツモ 国士無双 \\"));
  Lines c = Game(kRanking, "2002/01/10 12:00", "[1]abc R1500 [2]xyz R1500", false);
  c.insert(c.begin() + 3, Sj("    * 1Gャ") + "A");  // ャ (83 83) then A: 83 41, ア, on its second byte
  c.push_back(Sj("最後の行"));
  // The last game's last line has no line break.
  std::string log = Crlf(Join({preamble, a, b, c}));
  // Cuts the final CR LF, so the last line of c ends with the file. It must still be searched, and
  // it is copied with a line break added.
  log.resize(log.size() - 2);
  const std::vector<Lines> games = {a, b, c};

  struct Case {
    const char* what;
    // No value stands for a keyword that CP932 cannot express. It is not the same as an empty one:
    // an empty keyword sets no condition and keeps every game either way, while this one is held
    // by no game.
    std::optional<std::string> keyword;  // CP932
    // True keeps the games that hold the keyword, false those that lack it.
    bool contained;
    // Positions in games, in log order; the expected file is put together from them.
    std::vector<int> copied;
  } cases[] = {
      {"empty, 含まれない", "", false, {0, 1, 2}},
      {"empty, 含まれる", "", true, {0, 1, 2}},
      {"in the header", Sj("仲間で"), true, {1}},
      {"in the player line", Sj("表示"), true, {0}},
      {"in a hand", Sj("国士無双"), true, {1}},
      {"in the last line of the last game", Sj("最後の行"), true, {2}},
      {"before the first game only", Sj("九蓮宝燈"), true, {}},
      {"before the first game only, 含まれない", Sj("九蓮宝燈"), false, {0, 1, 2}},
      {"across a character boundary", Sj("ア"), true, {}},
      {"a second byte 0x5C is no backslash", "\\", true, {1}},
      {"a character with a second byte 0x5C", Sj("表"), true, {0}},
      {"含まれない, a game lacks it", Sj("国士無双"), false, {0, 2}},
      {"in every game, 含まれない", Sj("本場"), false, {}},
      {"a line break stands in no game", "\r\n", true, {}},
      {"a keyword CP932 cannot hold stands in no game", std::nullopt, false, {0, 1, 2}},
  };
  // Box 3 lets a and c through and box 2 lets b through, so with any-user on, the keyword alone
  // decides what is copied.
  for (int k : {1, 2, 3}) Tick(k);
  request.any_user = true;
  for (const Case& k : cases) {
    request.keyword = k.keyword;
    request.keyword_contained = k.contained;
    sink.shown.clear();
    ASSERT_EQ(RunBytes(log), "") << k.what;
    Lines want;
    for (int g : k.copied) want.insert(want.end(), games[g].begin(), games[g].end());
    EXPECT_EQ(ReadFile(request.output_path), Crlf(want)) << k.what;
    EXPECT_EQ(sink.shown, Lines{std::to_string(k.copied.size()) + "試合コピーしました"}) << k.what;
  }

  // With the other conditions: only a game they pass and that holds it.
  request.keyword = "abc";
  request.keyword_contained = true;
  request.complete_only = true;  // c was broken off
  ASSERT_EQ(RunBytes(log), "");
  // Both a and c hold abc, but c has no closing line; b is complete but lacks the keyword. Only a
  // meets both conditions.
  EXPECT_EQ(ReadFile(request.output_path), Crlf(a));
}

// Failures end the run before the save: no output file, no count message.
TEST_F(ConditionalSplit, FailuresWriteNothing) {
  struct Case {
    const char* what;
    Lines log;
    std::string message;
    bool whole_period;
  } cases[] = {
      {"no marker line", {"a", "b", "c"}, "リストのインデックスが範囲を超えています (3)", false},
      {"block of one line at the end",
       Join({Game(kRanking, "2002/01/10 10:00", "[1]a R1"), {Sj("===== 東風戦：ランキング卓 開始 2002/01/10 10:00 =====")}}),
       "リストのインデックスが範囲を超えています (1)", false},
      {"marker after marker",
       {Sj("===== 開始 2002/01/10 10:00 ====="), Sj("===== 開始 2002/01/10 10:00 ====="), "x"},
       "リストのインデックスが範囲を超えています (1)", false},
      {"header without a date", {Sj("===== 東風戦：ランキング卓"), "[1]a R1"}, "'= 東風戦： 23:59:59' は日付または時刻ではありません",
       false},
      {"also under whole period", {Sj("===== 開始 2002/13/10 10:00 ====="), "[1]a R1"},
       "'2002/13/10 23:59:59' は日付または時刻ではありません", true},
  };
  for (const Case& c : cases) {
    Tick(3);
    request.any_user = true;
    // Even when the period is ignored the date is still read, so a month 13 ends the run in the
    // last case.
    request.whole_period = c.whole_period;
    sink.shown.clear();
    EXPECT_EQ(Run(c.log), c.message) << c.what;
    // The second case begins with a good game that would be selected. No file appears for it
    // either, because nothing is saved until the whole log has been gone through.
    EXPECT_FALSE(Exists(request.output_path)) << c.what;
    EXPECT_TRUE(sink.shown.empty()) << c.what;
  }
}

TEST_F(ConditionalSplit, UnreadableInputAndOutput) {
  request.input_path = dir / "missing.txt";
  EXPECT_THROW(
      {
        try {
          // Called directly, since the helper would first create the missing file.
          pokunari::RunConditionalSplit(request, sink);
        } catch (const textlog::Failure& f) {
          EXPECT_EQ(f.message(), "ファイル " + request.input_path + " は開けません");
          // Thrown again so that EXPECT_THROW sees it; the catch is only there to compare the
          // message.
          throw;
        }
      },
      textlog::Failure);
  // The helper writes its log to this path, so it goes back to a usable name. The log is empty,
  // which leaves the save as the one step that can fail: its target is a folder.
  request.input_path = dir / "mjscore.txt";
  request.output_path = dir.path();
  EXPECT_EQ(Run({}), "ファイル " + dir.path() + " を作成できません");
}

// The checks, in their order: the first problem is the one shown.
TEST_F(ConditionalSplit, ChecksRefuseWithTheFirstProblem) {
  // The checks want an input that exists; its content does not matter to them, so an empty file
  // will do.
  WriteFile(dir / "mjscore.txt", "");
  testing_support::MakeFolder(dir / "folder");
  struct Case {
    const char* what;
    // Changes a copy of the default request, so no case sees what another one did.
    std::function<void(SplitRequest&)> change;
    std::string message;  // "" for a pass
  } cases[] = {
      {"valid", [](SplitRequest&) {}, ""},
      {"equal period values", [](SplitRequest& r) { r.period_end = r.period_start; }, ""},
      {"start later", [](SplitRequest& r) { r.period_start = r.period_end + 1e-5; }, "期間に誤りがあります"},
      {"start later, whole period",
       [](SplitRequest& r) {
         // The order of the two dates is checked even when the period will not be used.
         r.whole_period = true;
         r.period_start = r.period_end + 1;
       },
       "期間に誤りがあります"},
      {"missing input and no kind",
       [&](SplitRequest& r) {
         // Two problems at once: the missing log must be reported, not the missing kind.
         r.input_path = dir / "nope.txt";
         r.kinds = {};
       },
       "指定されたmjscoreが存在しません"},
      {"input is a folder", [&](SplitRequest& r) { r.input_path = dir / "folder"; }, "指定されたmjscoreが存在しません"},
      {"empty input", [](SplitRequest& r) { r.input_path = ""; }, "指定されたmjscoreが存在しません"},
      {"bare output name", [](SplitRequest& r) { r.output_path = "out.txt"; }, "保存先のディレクトリが存在しません"},
      {"empty output", [](SplitRequest& r) { r.output_path = ""; }, "保存先のディレクトリが存在しません"},
      {"missing output folder", [&](SplitRequest& r) { r.output_path = dir / "no/out.txt"; },
       "保存先のディレクトリが存在しません"},
      {"output in subfolder", [&](SplitRequest& r) { r.output_path = dir / "folder/out.txt"; }, ""},
      {"same paths", [&](SplitRequest& r) { r.output_path = r.input_path; }, "mjscoreと保存先が同じです"},
      {"bare output name from the command line",
       [](SplitRequest& r) {
         r.output_path = "out.txt";
         // With this flag a name without a folder is accepted as one in the current folder. An
         // empty name stays refused, as the next case shows.
         r.bare_output_in_current_folder = true;
       },
       ""},
      {"empty output from the command line",
       [](SplitRequest& r) {
         r.output_path = "";
         r.bare_output_in_current_folder = true;
       },
       "保存先のディレクトリが存在しません"},
      {"no kind", [](SplitRequest& r) { r.kinds = {}; }, "対戦・卓種類をチェックしてください"},
      {"only CheckBox14",
       [](SplitRequest& r) {
         r.kinds = {};
         r.kinds[13] = true;
       },
       ""},
      {"half-width space", [](SplitRequest& r) { r.names[3] = "a b"; }, "ＨＮに誤りがあります"},
      {"full-width space, any user",
       [](SplitRequest& r) {
         // Names are checked even when any-user makes them irrelevant to the selection.
         r.any_user = true;
         r.names[7] = Sj("a　b");
       },
       "ＨＮに誤りがあります"},
      {"ソ", [](SplitRequest& r) { r.names[0] = Sj("ソ"); }, ""},
      {"ソ and a quote", [](SplitRequest& r) { r.names[0] = Sj("ソ\""); }, "ＨＮに誤りがあります"},
      {"not in CP932", [](SplitRequest& r) { r.names[5] = std::nullopt; }, "ＨＮに誤りがあります"},
      {"empty name", [](SplitRequest& r) { r.names[2] = ""; }, ""},
      {"keyword", [](SplitRequest& r) { r.keyword = Sj("九蓮宝燈 ソ\\"); }, ""},
      {"keyword not in CP932", [](SplitRequest& r) { r.keyword = std::nullopt; }, "キーワードに誤りがあります"},
      {"keyword with an LF", [](SplitRequest& r) { r.keyword = "a\nb"; }, "キーワードに誤りがあります"},
      {"keyword with a CR, 含まれる",
       [](SplitRequest& r) {
         r.keyword = "a\r";
         r.keyword_contained = true;
       },
       "キーワードに誤りがあります"},
      {"bad name and bad keyword",
       [](SplitRequest& r) {
         // Again two problems: the names are looked at before the keyword.
         r.names[7] = "a b";
         r.keyword = std::nullopt;
       },
       "ＨＮに誤りがあります"},
  };
  for (const Case& c : cases) {
    SplitRequest r = request;
    // Ticked before the change is applied, so that a case can clear the kinds again.
    r.kinds[0] = true;
    c.change(r);
    RecordingSink s;
    // The criteria are checked only once the inputs have passed. A refused request therefore shows
    // exactly one message, and a valid one shows none.
    const bool passed = pokunari::CheckSplitInputs(r, s) && pokunari::CheckSplitCriteria(r, s);
    EXPECT_EQ(passed, c.message.empty()) << c.what;
    EXPECT_EQ(s.shown, c.message.empty() ? Lines{} : Lines{c.message}) << c.what;
  }
}

// The handle-name rule looks at characters: a name whose character has 0x5C
// as its second byte passes the checks and finds its games; a backslash,
// quote or space of its own is refused, in any of the eight fields.
TEST_F(ConditionalSplit, NamesAreCheckedByCharacter) {
  // In CP932 the characters ソ, 表, 能, 十 and 予 all end in 5C. The accepted names are made with them;
  // the refused ones add a forbidden character of their own, which must be found right beside such
  // a second byte.
  const struct {
    const char* name;
    bool valid;
  } names[] = {{"ソラ", true},   {"表示名", true}, {"能登", true},  {"十予ソ", true},  {"a\\b", false},
               {"ソ\"", false}, {"ソ　", false},  {"　", false},   {"ソ\\", false}, {"ソ ラ", false},
               {"ソ'", false},   {"能.", false},   {"<表>", false}};
  Tick(3);
  int field = 0;
  for (const auto& n : names) {
    // Clears the name of the previous round, which sat in another field and could still select a
    // game or be refused.
    request.names.fill(pokunari::UnusedNameText());
    // Thirteen names go round eight fields: the first eight use fields 0 to 7, the ninth starts
    // again at 0.
    Name(field++ % 8, n.name);
    RecordingSink checks;
    EXPECT_EQ(pokunari::CheckSplitCriteria(request, checks), n.valid) << n.name;
    EXPECT_EQ(checks.shown, n.valid ? Lines{} : Lines{"ＨＮに誤りがあります"}) << n.name;
    if (!n.valid) continue;
    const Lines mine = Game(kRanking, "2002/01/10 10:00", std::string("[1]") + n.name + " R1500 [2]def R1500");
    const Lines other = Game(kRanking, "2002/01/10 11:00", "[1]abc R1500 [2]def R1500");
    sink.shown.clear();
    // The wanted game stands between two others, so copying too much on either side would show.
    ASSERT_EQ(Run(Join({other, mine, other})), "") << n.name;
    EXPECT_EQ(ReadFile(request.output_path), Crlf(mine)) << n.name;
    EXPECT_EQ(sink.shown, Lines{"1試合コピーしました"}) << n.name;
  }
}

// A name holding a CR or LF passes the rule, but a player line holds no
// line break: it selects no game, however the log's lines end.
TEST_F(ConditionalSplit, ANameWithALineBreakSelectsNothing) {
  Tick(3);
  const std::string header = Sj("===== 東風戦：ランキング卓 64卓 開始 2002/01/10 10:00 =====");
  // The players' line broken after the name by each kind of line break.
  const std::string log = header + "\r\n  [1]ab\r\n R1 [2]cd\n R1 [3]ef\r R1\r\n" + header + "\r\n  [1]ab R1 [2]cd R1\r\n";
  for (const std::string name : {"ab\r\n", "ab\n", "ab\r", "cd\n", "ef\r", "\n", "\r\n", "\r", "\r\r"}) {
    request.names.fill(pokunari::UnusedNameText());
    request.names[5] = name;
    RecordingSink checks;
    // Unlike the keyword, which is refused for a CR or LF, a name with one is accepted here and
    // simply finds nothing.
    EXPECT_TRUE(pokunari::CheckSplitCriteria(request, checks)) << testing::PrintToString(name);
    sink.shown.clear();
    ASSERT_EQ(RunBytes(log), "");
    EXPECT_EQ(ReadFile(request.output_path), "") << testing::PrintToString(name);
    EXPECT_EQ(sink.shown, Lines{"0試合コピーしました"});
  }
}

// The log under another name is the log all the same: saving over it would
// lose every game not selected. Names of other files, or of none yet, pass.
TEST_F(ConditionalSplit, TheLogUnderAnyOtherNameIsRefused) {
  const std::string log = Crlf(Game("東風戦：ランキング卓", "2016/01/01 10:00", "[1]a R1 [2]b R1"));
  WriteFile(dir / "a.txt", log);
  // Same bytes but a separate file, so it must be accepted: the check is about which file it is,
  // not what it contains.
  WriteFile(dir / "copy.txt", log);
  testing_support::MakeFolder(dir / "x");
  namespace fs = std::filesystem;
  // A hard link is a second name with nothing in its path that points to the first. Comparing or
  // tidying up paths cannot reveal it; the files themselves have to be compared.
  fs::create_hard_link(fs::u8path(dir / "a.txt"), fs::u8path(dir / "hard.txt"));
  struct Case {
    std::string output;
    bool same;
  };
  std::vector<Case> cases = {
      {dir.path() + "/./a.txt", true},
      {dir / "x/../a.txt", true},
      {dir.path() + "//a.txt", true},
      {dir / "hard.txt", true},
      {dir / "copy.txt", false},
      {dir / "new.txt", false},
      {dir / "x/a.txt", false},
  };
#ifndef _WIN32  // symbolic links, which Windows users seldom have
  fs::create_symlink(dir / "a.txt", dir / "link.txt");
  // A relative target counts from the folder the link is in, not from the current folder of the
  // process.
  fs::create_symlink("a.txt", dir / "relative-link.txt");
  fs::create_symlink(dir / "link.txt", dir / "link-to-link.txt");
  // Here the link is in the folder part, and the last part of the path is an ordinary file name.
  fs::create_directory_symlink(dir.path(), dir / "folder-link");
  cases.insert(cases.end(), {{dir / "link.txt", true},
                             {dir / "relative-link.txt", true},
                             {dir / "link-to-link.txt", true},
                             {dir / "folder-link/a.txt", true}});
#else
  // Windows spellings of the same file.
  std::string backslashes = dir / "a.txt";
  // Windows takes both slashes as separators, so a path that differs only in them names the same
  // file.
  for (char& c : backslashes) c = c == '/' ? '\\' : c;
  cases.push_back({backslashes, true});
#endif
  for (const Case& c : cases) {
    SplitRequest r = request;
    r.input_path = dir / "a.txt";
    r.output_path = c.output;
    r.kinds[0] = true;
    RecordingSink s;
    EXPECT_EQ(pokunari::CheckSplitInputs(r, s), !c.same) << c.output;
    EXPECT_EQ(s.shown, c.same ? Lines{"mjscoreと保存先が同じです"} : Lines{}) << c.output;
  }
  // The other way round: the log named through a link, the output plainly.
  SplitRequest r = request;
  r.input_path = dir / "hard.txt";
  r.output_path = dir / "a.txt";
  RecordingSink s;
  EXPECT_FALSE(pokunari::CheckSplitInputs(r, s));
  // The refusal comes from the check alone, and the log still has its full content afterwards.
  EXPECT_EQ(ReadFile(dir / "a.txt"), log);
}

}  // namespace
