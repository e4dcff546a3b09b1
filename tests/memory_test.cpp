// Memory that does not grow with the log: every operation, run on a log with
// a long stretch it does not write (a period that ends early, a player who
// stopped playing, games both logs hold), keeps its read windows at the size
// a fresh window has. The windows report the largest size they ever held, so
// this needs no timing and no resident-size figures.
#include <gtest/gtest.h>

#include <functional>

#include "bench/loggen.h"
#include "files/text_window.h"
#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/sort.h"
#include "operations/split_by_count.h"
#include "tests/test_support.h"
#include "textlog/date_time.h"

namespace {

using testing_support::ReadFile;
using testing_support::RecordingSink;
using testing_support::Sj;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr const char* kOwner = "ぽくなり";

// About 4 MB (16 usual windows): the owner plays in the first tenth of the
// games, then stops. The games start from 2016/01/01 on, a few hours apart.
struct Fixture {
  std::string log;
  textlog::DateTime tenth_day = 0;  // the start of a game a tenth into the log
};

const Fixture& Log() {
  static const Fixture fixture = [] {
    Fixture f;
    loggen::Options with;
    with.owner = kOwner;
    loggen::Generator early(with);
    loggen::Game last;
    while (f.log.size() < (400u << 10)) {
      last = early.Next();
      f.log += last.text;
    }
    f.tenth_day = last.start;
    loggen::Options without;
    without.seed = 2;
    without.first_start = last.start + 1;
    loggen::Generator late(without);
    while (f.log.size() < (4u << 20)) f.log += late.Next().text;
    return f;
  }();
  return fixture;
}

pokunari::SplitRequest Split(const TempDir& dir) { return testing_support::EveryGame(dir / "log.txt", dir / "out.txt"); }

struct Case {
  const char* name;
  std::function<void(const TempDir&, RecordingSink&)> run;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FlatMemory : public testing::TestWithParam<Case> {};

TEST_P(FlatMemory, WindowsStayAtTheirUsualSize) {
  TempDir dir;
  WriteFile(dir / "log.txt", Log().log);
  textlog::TextWindow::SetChunkForTesting(0);
  textlog::TextWindow::ResetHighWaterMark();
  RecordingSink sink;
  GetParam().run(dir, sink);
  EXPECT_LE(textlog::TextWindow::HighWaterMark(), textlog::TextWindow::UsualCapacity());
}

const Case kCases[] = {
    {"SplitPeriodEndingATenthIn",
     [](const TempDir& dir, RecordingSink& sink) {
       pokunari::SplitRequest request = Split(dir);
       request.whole_period = false;
       request.period_end = Log().tenth_day;
       pokunari::RunConditionalSplit(request, sink);
       EXPECT_LT(ReadFile(dir / "out.txt").size(), Log().log.size() / 5);
     }},
    {"SplitPlayerWhoStoppedPlaying",
     [](const TempDir& dir, RecordingSink& sink) {
       pokunari::SplitRequest request = Split(dir);
       request.any_user = false;
       request.names[0] = Sj(kOwner);
       pokunari::RunConditionalSplit(request, sink);
       EXPECT_LT(ReadFile(dir / "out.txt").size(), Log().log.size() / 5);
     }},
    {"SplitCompleteGamesOfOneKind",
     [](const TempDir& dir, RecordingSink& sink) {
       pokunari::SplitRequest request = Split(dir);
       request.kinds.fill(false);
       request.kinds[12] = true;
       request.complete_only = true;
       pokunari::RunConditionalSplit(request, sink);
     }},
    {"MergeWithEveryGameInBoth",
     [](const TempDir& dir, RecordingSink& sink) {
       // Each game of the second log ties one of the first and is passed over.
       pokunari::MergeScoreLogs(dir / "log.txt", dir / "log.txt", dir / "out.txt", sink);
       EXPECT_EQ(ReadFile(dir / "out.txt"), Log().log);
     }},
    {"MergeWithALogThatRunsOutEarly",
     [](const TempDir& dir, RecordingSink& sink) {
       WriteFile(dir / "short.txt", Log().log.substr(0, Log().log.find("===== ", 100 << 10)));
       pokunari::MergeScoreLogs(dir / "short.txt", dir / "log.txt", dir / "out.txt", sink);
     }},
    {"OrderCheck", [](const TempDir& dir, RecordingSink& sink) { pokunari::CheckOrder(dir / "log.txt", sink); }},
    {"RenameOfAPlayerWhoStoppedPlaying",
     [](const TempDir& dir, RecordingSink& sink) {
       pokunari::ReplaceHandleName(Sj(kOwner), Sj("新名"), dir / "log.txt", dir / "out.txt", sink);
     }},
    {"SplitByCountIntoOnePiece",
     [](const TempDir& dir, RecordingSink& sink) {
       pokunari::SplitByCount("1", "100000", dir / "p.txt", dir / "log.txt", sink);
       EXPECT_EQ(ReadFile(dir / "p1.txt"), Log().log);
     }},
    {"SplitByCountWithAGameOfAMegabyte",
     [](const TempDir& dir, RecordingSink& sink) {
       // The piece's lines go out as the game is read.
       std::string lines;
       while (lines.size() < (1 << 20)) lines += "    * 1G1s 1d9m 2G5m 2d発 3G3s 3d中 4G2s 4d9p\r\n";
       std::string log = Log().log;
       const std::size_t at = log.find("===== ", 1 << 20);
       log.insert(log.find('\n', at) + 1, Sj(lines));
       WriteFile(dir / "log.txt", log);
       pokunari::SplitByCount("1", "10", dir / "p.txt", dir / "log.txt", sink);
     }},
    {"SortOfALogInOrder",
     [](const TempDir& dir, RecordingSink& sink) {
       // (The games themselves are read again from the file, not kept.)
       pokunari::RunSort({dir / "log.txt", dir / "out.txt"}, sink);
       EXPECT_EQ(ReadFile(dir / "out.txt"), Log().log);
     }},
    {"CountGames", [](const TempDir& dir, RecordingSink&) { EXPECT_GT(pokunari::CountGames(dir / "log.txt"), 500); }},
};

INSTANTIATE_TEST_SUITE_P(EveryOperation, FlatMemory, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
