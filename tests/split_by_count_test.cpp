/*
 * Splits generated score logs into numbered pieces in a temporary folder and compares the pieces
 * with the expected bytes. A log usually starts as a list of lines from Games, becomes bytes
 * through Crlf, and goes to pokunari::SplitByCount. The outcome shows in three places: the return
 * value with the messages in the sink, a thrown textlog::Failure, and the files left in the
 * folder. The later tests aim a piece at the log being cut and check that the log keeps its bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "files/failure.h"
#include "files/progress.h"
#include "files/text_window.h"
#include "operations/split_by_count.h"
#include "tests/test_support.h"

namespace {

using testing_support::Crlf;
using testing_support::Exists;
using testing_support::Join;
using testing_support::ListFolder;
using testing_support::MakeFolder;
using testing_support::ReadFile;
using testing_support::RecordingSink;
using testing_support::Sj;
using testing_support::TempDir;
using testing_support::WriteFile;
using Lines = std::vector<std::string>;

// Games 1..n, each its marker line and `body` more lines.
Lines Games(int first, int last, int body = 2) {
  // Games keep their own numbers, so a slice can be written down directly: with 10 per piece, the
  // second piece of Games(1, 25) is Games(11, 20).
  Lines lines;
  for (int g = first; g <= last; ++g) {
    lines.push_back("===== game " + std::to_string(g));
    // The two leading spaces keep body lines from being taken for marker lines, which must start
    // with the equals signs.
    for (int k = 0; k < body; ++k) lines.push_back("  line " + std::to_string(k) + " of " + std::to_string(g));
  }
  return lines;
}

// The fixture has the same name as the function it tests, so calls to the function need the
// pokunari:: prefix; unqualified, the name would mean this class.
class SplitByCount : public testing::Test {
 protected:
  // Runs a split of `input` bytes; returns the failure message or "".
  std::string Split(const std::string& bytes, const std::string& count = "1", const std::string& per = "10") {
    // The log goes into the folder that receives the pieces, which is why Pieces() takes its name
    // out of the listing.
    WriteFile(dir / "mjscore.txt", bytes);
    try {
      refused = !pokunari::SplitByCount(count, per, dir / "piece.txt", dir / "mjscore.txt", sink);
    } catch (const textlog::Failure& f) {
      // A failure is turned into its text so that a test can compare it in one line; "" means that
      // nothing was thrown.
      return f.message();
    }
    return "";
  }
  std::string Piece(int p) { return ReadFile(dir / ("piece" + std::to_string(p) + ".txt")); }
  Lines Pieces() {
    Lines names = ListFolder(dir.path());
    names.erase(std::remove(names.begin(), names.end(), "mjscore.txt"), names.end());
    return names;
  }

  // GoogleTest builds a new fixture object for each test, so folder and sink start empty every
  // time. Within one test they are shared, and loops over cases have to clear the sink themselves.
  TempDir dir;
  RecordingSink sink;
  bool refused = false;
};

TEST_F(SplitByCount, CountUsesTheBeginsTest) {
  // Counting the indented preamble line as a marker would give 26 here instead of 25.
  WriteFile(dir / "log.txt", Crlf(Join({{"preamble", "  ===== not a game"}, Games(1, 25)})));
  EXPECT_EQ(pokunari::CountGames(dir / "log.txt"), 25);
  // The second argument caps the count: 1 stops at the first game, while 30 is above the total and
  // still gives 25.
  EXPECT_EQ(pokunari::CountGames(dir / "log.txt", 1), 1);
  EXPECT_EQ(pokunari::CountGames(dir / "log.txt", 30), 25);
  // An empty log counts as 0 games without a failure; only the missing file throws.
  WriteFile(dir / "log.txt", "");
  EXPECT_EQ(pokunari::CountGames(dir / "log.txt"), 0);
  EXPECT_EQ(pokunari::CountGames(dir / "log.txt", 1), 0);
  EXPECT_THROW(pokunari::CountGames(dir / "missing.txt"), textlog::Failure);
}

TEST_F(SplitByCount, PreambleGoesWithTheFirstPieceAndTheLastHoldsTheRest) {
  const Lines preamble = {"head 1", "head 2"};
  // Preamble lines do not use up any of the ten games: piece 1 holds both of them plus games 1 to
  // 10.
  ASSERT_EQ(Split(Crlf(Join({preamble, Games(1, 25)}))), "");
  EXPECT_EQ(Pieces(), (Lines{"piece1.txt", "piece2.txt", "piece3.txt"}));
  EXPECT_EQ(Piece(1), Crlf(Join({preamble, Games(1, 10)})));
  EXPECT_EQ(Piece(2), Crlf(Games(11, 20)));
  EXPECT_EQ(Piece(3), Crlf(Games(21, 25)));
  EXPECT_EQ(sink.shown, Lines{"分割が終了しました。"});
}

TEST_F(SplitByCount, PieceBoundaries) {
  // The rows fix when a new piece begins: at the marker after the tenth game, and only if another
  // line follows that marker. Game 11 with its body therefore opens piece 2, while its marker
  // alone at the end of the log stays in piece 1.
  struct Case {
    const char* what;
    Lines log;
    std::vector<Lines> pieces;
  } cases[] = {
      {"20 games: two pieces, no third", Games(1, 20), {Games(1, 10), Games(11, 20)}},
      {"11th game with lines of its own", Games(1, 11), {Games(1, 10), Games(11, 11)}},
      {"11th marker as the last line stays", Join({Games(1, 10), {"===== game 11"}}),
       {Join({Games(1, 10), {"===== game 11"}})}},
      {"fewer games than N", Games(1, 5), {Games(1, 5)}},
      {"a marker after spaces is an ordinary line",
       Join({Games(1, 10), {"  ===== inside"}, Games(11, 11)}),
       {Join({Games(1, 10), {"  ===== inside"}}), Games(11, 11)}},
      {"no marker line at all", {"a", "b", "c"}, {{"a", "b", "c"}}},
  };
  for (const Case& c : cases) {
    // A folder per case keeps the pieces of an earlier row out of the listing compared below.
    TempDir fresh;
    WriteFile(fresh / "in.txt", Crlf(c.log));
    RecordingSink s;
    // The count "1" does not limit the split: the 20-game row still gives two full pieces.
    ASSERT_TRUE(pokunari::SplitByCount("1", "10", fresh / "p.txt", fresh / "in.txt", s)) << c.what;
    Lines want = {"in.txt"};
    for (std::size_t p = 1; p <= c.pieces.size(); ++p) {
      want.push_back(testing_support::PieceName(p));
      EXPECT_EQ(ReadFile(fresh / want.back()), Crlf(c.pieces[p - 1])) << c.what << " piece " << p;
    }
    std::sort(want.begin(), want.end());
    // Comparing the whole folder also catches a surplus piece, which the loop over the expected
    // ones would miss.
    EXPECT_EQ(ListFolder(fresh.path()), want) << c.what;
  }
}

TEST_F(SplitByCount, TenthPieceIsNumberedTen) {
  ASSERT_EQ(Split(Crlf(Games(1, 105)), "1", "10"), "");
  // 105 games in tens make ten full pieces and an eleventh with five. Numbers are not padded, so
  // by name piece10.txt sorts before piece2.txt; the size does not depend on that order.
  EXPECT_EQ(Pieces().size(), 11u);
  EXPECT_EQ(Piece(10), Crlf(Games(91, 100)));
  EXPECT_EQ(Piece(11), Crlf(Games(101, 105)));
}

TEST_F(SplitByCount, LastLineWithoutBreakGainsCrLf) {
  // Written as raw bytes because Crlf is not wanted here: the log ends in "y" with no break, and
  // the piece comes out two bytes longer than the log.
  ASSERT_EQ(Split("===== a\r\nx\r\n===== b\r\ny"), "");
  EXPECT_EQ(Piece(1), "===== a\r\nx\r\n===== b\r\ny\r\n");
}

TEST_F(SplitByCount, GatesRefuseBeforeAnythingIsRead) {
  // A row expects either messages with a return of false, or a thrown failure with no messages. In
  // the first row both gates report, count before games per file; in the "abc"/"x" row only the
  // count's failure appears.
  struct Case {
    std::string count, per;
    Lines messages;
    std::string failure;
  } cases[] = {
      {"0", "5", {"0試合です。試合数をチェックしてください。", "１つのファイルに保存する試合数は最低10試合です。"}, ""},
      {"-3", "1000", {"0試合です。試合数をチェックしてください。"}, ""},
      {"1", "9", {"１つのファイルに保存する試合数は最低10試合です。"}, ""},
      {"abc", "x", {}, "'abc' は整数ではありません"},
      {"1", "ten", {}, "'ten' は整数ではありません"},
      {"", "10", {}, "'' は整数ではありません"},
  };
  for (const Case& c : cases) {
    sink.shown.clear();
    // The input does not exist: a gate that let the request through would fail on it.
    try {
      EXPECT_FALSE(pokunari::SplitByCount(c.count, c.per, dir / "piece.txt", dir / "missing.txt", sink));
      // Reached only when nothing was thrown, so a row that expects a failure fails here if the
      // call returns normally.
      EXPECT_EQ(c.failure, "");
    } catch (const textlog::Failure& f) {
      EXPECT_EQ(f.message(), c.failure);
    }
    EXPECT_EQ(sink.shown, c.messages) << c.count << "/" << c.per;
  }
  EXPECT_TRUE(Pieces().empty());
}

TEST_F(SplitByCount, OutputNotEndingInTxtIsRefusedSayingWhy) {
  WriteFile(dir / "mjscore.txt", Crlf(Games(1, 3)));
  // The braced list needs elements of one type, hence the explicit std::string around the bare
  // literals. "txt" is shorter than the extension itself. As the input does not exist, a plain
  // false shows that the output name is judged before the log is opened.
  for (const std::string& out : {dir / "piece.txt.bak", dir / "piece.tx", dir / "piece_txt", std::string("txt"), std::string("")}) {
    sink.shown.clear();
    EXPECT_FALSE(pokunari::SplitByCount("1", "10", out, dir / "missing.txt", sink)) << out;
    EXPECT_EQ(sink.shown, (Lines{pokunari::kOutputNotTxt})) << out;
  }
  EXPECT_TRUE(Pieces().empty());
}

// On Windows, whose file names ignore letter case, ".TXT" is ".txt" and the
// pieces are named with ".txt"; on Linux it is another extension.
TEST_F(SplitByCount, TxtInAnyLetterCaseWhereNamesIgnoreIt) {
#ifdef _WIN32
  const bool any_case = true;
#else
  const bool any_case = false;
#endif
  WriteFile(dir / "mjscore.txt", Crlf(Games(1, 12)));
  for (const std::string out : {"piece.TXT", "piece.Txt", "piece.tXT"}) {
    sink.shown.clear();
    EXPECT_EQ(pokunari::SplitByCount("1", "10", dir / out, dir / "mjscore.txt", sink), any_case) << out;
    EXPECT_EQ(sink.shown, (Lines{any_case ? "分割が終了しました。" : pokunari::kOutputNotTxt})) << out;
    // The three spellings share one folder. Where they are accepted, each round writes the same
    // two pieces again (10 games and 2), so the listing does not grow.
    EXPECT_EQ(Pieces(), any_case ? (Lines{"piece1.txt", "piece2.txt"}) : Lines{}) << out;
  }
  if (any_case) {
    EXPECT_EQ(Piece(1) + Piece(2), Crlf(Games(1, 12)));
  }
  // The log itself under the other case is still no piece to write.
  sink.shown.clear();
  WriteFile(dir / "big2.txt", Crlf(Games(1, 12)));
  // Twelve games need two pieces, and the second would be big2.txt, the log itself. Where case
  // matters, the extension is refused first, hence the two possible messages.
  EXPECT_FALSE(pokunari::SplitByCount("1", "10", dir / "BIG.TXT", dir / "big2.txt", sink));
  EXPECT_EQ(sink.shown, (Lines{any_case ? "mjscoreと保存先が同じです" : pokunari::kOutputNotTxt}));
}

TEST_F(SplitByCount, BareTxtNamesPiecesInTheCurrentFolder) {
  WriteFile(dir / "mjscore.txt", Crlf(Games(1, 3)));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // The current folder belongs to the whole process, so the result is only stored here and checked
  // after the old folder is restored. With nothing before ".txt", the piece's name is just its
  // number.
  const bool done = pokunari::SplitByCount("7", "10", ".txt", "mjscore.txt", sink);
  ASSERT_EQ(chdir(old), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(ReadFile(dir / "1.txt"), Crlf(Games(1, 3)));
}

TEST_F(SplitByCount, InputFailures) {
  // The file exists but has no first line, so the split fails on index 0, although CountGames
  // accepts an empty log.
  EXPECT_EQ(Split(""), "リストのインデックスが範囲を超えています (0)");
  EXPECT_TRUE(Pieces().empty());
  try {
    pokunari::SplitByCount("1", "10", dir / "piece.txt", dir / "missing.txt", sink);
    ADD_FAILURE();
  } catch (const textlog::Failure& f) {
    EXPECT_EQ(f.message(), "ファイル " + (dir / "missing.txt") + " は開けません");
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(SplitByCount, AFailedPieceKeepsTheEarlierOnesAndStops) {
  testing_support::MakeFolder(dir / "piece2.txt");  // the second piece cannot be created
  // 35 games would make four pieces; after the second fails, the third and fourth are not begun.
  // The piece2.txt in the listing below is the folder made above.
  EXPECT_EQ(Split(Crlf(Games(1, 35))), "ファイル " + (dir / "piece2.txt") + " を作成できません");
  EXPECT_EQ(Piece(1), Crlf(Games(1, 10)));
  EXPECT_EQ(Pieces(), (Lines{"piece1.txt", "piece2.txt"}));
  EXPECT_TRUE(sink.shown.empty());
}

}  // namespace

// No piece may be the log being cut, whatever name reaches it: the split is
// refused before anything is written. 25 games in 10s make pieces 1 to 3.
TEST(SplitByCountOverItsInput, IsRefusedForAnyNameOfTheInput) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    const char* log;     // where the log is written
    const char* input;   // how the split names it
    Lines hard_links;    // further names of the log
    Lines symlinks;      // symbolic links to the log
    // Rows that leave out the last two fields get 25 games and an expected refusal.
    Lines games = Games(1, 25);
    bool refused = true;
  };
  const Case cases[] = {
      {"the first piece is the log", "big1.txt", "big1.txt", {}, {}},
      {"another spelling", "big2.txt", "sub/../big2.txt", {}, {}},
      {"a hard link as a later piece", "log.txt", "log.txt", {"big3.txt"}, {}},
      {"a symbolic link as a piece", "log.txt", "log.txt", {}, {"big2.txt"}},
      {"names that are no piece of this split", "log.txt", "log.txt", {"big4.txt", "big01.txt", "big1.txt.bak"}, {},
       Games(1, 25), false},
      // The log's last line is the 21st marker line: it stays in piece 2.
      {"a last marker line that begins no piece", "log.txt", "log.txt", {"big3.txt"}, {},
       Join({Games(1, 20), {"===== game 21"}}), false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The spelling "sub/../big2.txt" may only resolve if sub really exists.
    MakeFolder(dir / "sub");
    const std::string log = Crlf(c.games);
    WriteFile(dir / c.log, log);
    for (const std::string& link : c.hard_links) fs::create_hard_link(fs::u8path(dir / c.log), fs::u8path(dir / link));
    std::error_code no_symlinks;
    // The link's target is the bare file name, which is resolved from the link's own folder. The
    // error_code overload reports a failure instead of throwing.
    for (const std::string& link : c.symlinks) fs::create_symlink(c.log, fs::u8path(dir / link), no_symlinks);
    if (no_symlinks) continue;  // Windows without the right to make them
    // Taken after the links are made, so a refused split must leave exactly this listing, without
    // even a harmless first piece.
    const Lines before = ListFolder(dir.path());
    RecordingSink sink;
    EXPECT_EQ(pokunari::SplitByCount("1", "10", dir / "big.txt", dir / c.input, sink), !c.refused) << c.what;
    EXPECT_EQ(sink.shown, Lines{c.refused ? "mjscoreと保存先が同じです" : "分割が終了しました。"}) << c.what;
    EXPECT_TRUE(ReadFile(dir / c.log) == log) << c.what;
    if (c.refused) {
      EXPECT_EQ(ListFolder(dir.path()), before) << c.what;
    }
  }
}

// Where the file system takes names in another case for the same file (as
// Windows does), a piece's name in another case is the log too.
TEST(SplitByCountOverItsInput, NamesInAnotherCase) {
  TempDir dir;
  WriteFile(dir / "case.txt", "");
  // Asks the file system itself by looking up the file under another case, so the expectation
  // follows the folder in use and not the platform.
  const bool ignores_case = Exists(dir / "CASE.TXT");
  const std::string log = Crlf(Games(1, 25));
  WriteFile(dir / "BIG2.TXT", log);
  RecordingSink sink;
  EXPECT_EQ(pokunari::SplitByCount("1", "10", dir / "big.txt", dir / "BIG2.TXT", sink), !ignores_case);
  EXPECT_EQ(sink.shown, Lines{ignores_case ? "mjscoreと保存先が同じです" : "分割が終了しました。"});
  EXPECT_TRUE(ReadFile(dir / "BIG2.TXT") == log);
}

// Cut while the client appends: the log grows by a piece after the check
// counted two, and the third piece would be the log itself. The split stops
// before it; the pieces before it stay and the log keeps every byte.
TEST(SplitByCountOverItsInput, ALogThatGrowsIntoAPieceIsNotReplaced) {
  TempDir dir;
  // With 200 body lines of at least 15 bytes per game, the log exceeds 60,000 bytes, many times
  // the 4096-byte chunk set below, so much of it is still unread after the first read.
  const std::string log = Crlf(Games(1, 20, 200));
  WriteFile(dir / "big3.txt", log);
  const std::string more = Crlf(Games(21, 25, 200));
  testing_support::ActingProgress client(2, [&] {
    // Append mode leaves the existing bytes in place, and binary mode keeps Windows from turning
    // each CR LF into CR CR LF.
    std::ofstream out(std::filesystem::u8path(dir / "big3.txt"), std::ios::binary | std::ios::app);
    out << more;
  });
  textlog::TextWindow::SetChunkForTesting(4096);
  RecordingSink sink;
  std::string failure;
  try {
    pokunari::SplitByCount("1", "10", dir / "big.txt", dir / "big3.txt", sink, &client);
  } catch (const textlog::Failure& f) {
    failure = f.message();
  }
  // The chunk size is static and would carry over into later tests; catching the failure above
  // makes sure this reset is reached.
  textlog::TextWindow::SetChunkForTesting(0);
  // The text is that of the early refusal, but here it arrives as a thrown failure, since two
  // pieces have already been written.
  EXPECT_EQ(failure, "mjscoreと保存先が同じです");
  EXPECT_TRUE(ReadFile(dir / "big3.txt") == log + more);
  EXPECT_EQ(ListFolder(dir.path()), (Lines{"big1.txt", "big2.txt", "big3.txt"}));
}
