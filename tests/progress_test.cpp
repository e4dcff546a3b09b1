// Progress and stopping: every operation tells how far it has read, and one
// stopped at any point ends as at a failure there: the file at its output
// path stays as it was, no temporary file is left, and a split by count keeps
// the pieces it had finished.
#include <gtest/gtest.h>

#include <functional>

#include "bench/loggen.h"
#include "files/progress.h"
#include "files/save_batch.h"
#include "files/text_window.h"
#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/split_by_count.h"
#include "tests/test_support.h"

namespace {

using testing_support::ListFolder;
using testing_support::ReadFile;
using testing_support::RecordingSink;
using testing_support::Sj;
using testing_support::TempDir;
using testing_support::WriteFile;
using Names = std::vector<std::string>;

// Says stop at its `stop_at`-th report (never when 0); records the reports.
class Stopper : public textlog::Progress {
 public:
  explicit Stopper(int stop_at) : stop_at_(stop_at) {}
  bool Continue(std::uint64_t done, std::uint64_t total) override {
    reports.push_back({done, total});
    return static_cast<int>(reports.size()) != stop_at_;
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;

 private:
  int stop_at_;
};

using loggen::GeneratedLog;

struct Case {
  const char* name;
  std::vector<std::string> outputs;  // files the operation writes
  std::function<void(const TempDir&, RecordingSink&, textlog::Progress*)> run;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Stopping : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    WriteFile(dir / "log.txt", GeneratedLog(60, 1));
    WriteFile(dir / "b.txt", GeneratedLog(40, 2));
    textlog::TextWindow::SetChunkForTesting(16 << 10);
  }
  void TearDown() override { textlog::TextWindow::SetChunkForTesting(0); }
  TempDir dir;
};

TEST_P(Stopping, ReportsAndStopsAnywhere) {
  const Case& c = GetParam();
  // A run that goes on: the reports grow to the whole input, and the
  // messages are those of a run without progress.
  Stopper all(0);
  RecordingSink with, without;
  c.run(dir, with, &all);
  c.run(dir, without, nullptr);
  EXPECT_EQ(with.shown, without.shown);
  ASSERT_GE(all.reports.size(), 3u);
  for (std::size_t i = 1; i < all.reports.size(); ++i) {
    EXPECT_GE(all.reports[i].first, all.reports[i - 1].first);
    EXPECT_EQ(all.reports[i].second, all.reports[0].second);
  }
  EXPECT_EQ(all.reports.back().first, all.reports.back().second);

  // Stopped at each report in turn.
  for (int stop_at = 1; stop_at <= static_cast<int>(all.reports.size()); ++stop_at) {
    for (const std::string& out : c.outputs) WriteFile(dir / out, "earlier\r\n");
    const Names before = ListFolder(dir.path());
    Stopper stopper(stop_at);
    RecordingSink sink;
    EXPECT_THROW(c.run(dir, sink, &stopper), textlog::Stopped) << stop_at;
    EXPECT_EQ(ListFolder(dir.path()), before) << stop_at;
    for (const std::string& out : c.outputs) EXPECT_EQ(ReadFile(dir / out), "earlier\r\n") << out << " " << stop_at;
    EXPECT_EQ(sink.shown, Names{}) << stop_at;
  }
}

pokunari::SplitRequest Split(const TempDir& dir) { return testing_support::EveryGame(dir / "log.txt", dir / "out.txt"); }

const Case kCases[] = {
    {"ConditionalSplit", {"out.txt"},
     [](const TempDir& dir, RecordingSink& sink, textlog::Progress* p) {
       pokunari::RunConditionalSplit(Split(dir), sink, p);
     }},
    {"Merge", {"out.txt"},
     [](const TempDir& dir, RecordingSink& sink, textlog::Progress* p) {
       pokunari::MergeScoreLogs(dir / "log.txt", dir / "b.txt", dir / "out.txt", sink, p);
     }},
    {"MergeIntoItsInput", {},
     [](const TempDir& dir, RecordingSink& sink, textlog::Progress* p) {
       const std::string log = ReadFile(dir / "b.txt");
       try {
         pokunari::MergeScoreLogs(dir / "log.txt", dir / "b.txt", dir / "b.txt", sink, p);
       } catch (...) {
         EXPECT_TRUE(ReadFile(dir / "b.txt") == log);
         throw;
       }
       WriteFile(dir / "b.txt", log);
     }},
    {"Rename", {"out.txt"},
     [](const TempDir& dir, RecordingSink& sink, textlog::Progress* p) {
       pokunari::ReplaceHandleName(Sj("あ"), Sj("い"), dir / "log.txt", dir / "out.txt", sink, p);
     }},
    {"OrderCheck", {},
     [](const TempDir& dir, RecordingSink& sink, textlog::Progress* p) {
       pokunari::CheckOrder(dir / "log.txt", sink, p);
     }},
    {"Count", {},
     [](const TempDir& dir, RecordingSink& sink, textlog::Progress* p) {
       sink.Show(std::to_string(pokunari::CountGames(dir / "log.txt", -1, p)));
     }},
};

INSTANTIATE_TEST_SUITE_P(EveryOperation, Stopping, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A split by count stopped midway keeps the pieces finished before the stop,
// whole; the piece being written and those after it stay as they were. So
// too with batches of two, most of them put in place by the batch's own
// thread while the next pieces are read (it never asks the meter, so the
// reports stay where they were).
class StoppingSplitByCount : public testing::TestWithParam<std::size_t> {};

TEST_P(StoppingSplitByCount, KeepsThePiecesFinishedBefore) {
  TempDir dir;
  const std::string log = GeneratedLog(60, 3);
  WriteFile(dir / "log.txt", log);
  textlog::TextWindow::SetChunkForTesting(16 << 10);
  textlog::SaveBatch::SetFilesForTesting(GetParam());
  Stopper all(0);
  RecordingSink sink;
  ASSERT_TRUE(pokunari::SplitByCount("1", "10", dir / "p.txt", dir / "log.txt", sink, &all));
  std::vector<std::string> pieces;
  for (int p = 1; p <= 6; ++p) pieces.push_back(ReadFile(dir / testing_support::PieceName(p)));

  bool stopped_midway = false;
  for (int stop_at = 1; stop_at <= static_cast<int>(all.reports.size()); ++stop_at) {
    for (int p = 1; p <= 6; ++p) WriteFile(dir / testing_support::PieceName(p), "earlier\r\n");
    Stopper stopper(stop_at);
    RecordingSink stopped_sink;
    EXPECT_THROW(pokunari::SplitByCount("1", "10", dir / "p.txt", dir / "log.txt", stopped_sink, &stopper),
                 textlog::Stopped);
    EXPECT_EQ(stopped_sink.shown, Names{});
    // Pieces 1..k are the finished ones, the rest untouched.
    int saved = 0;
    while (saved < 6 && ReadFile(dir / testing_support::PieceName(saved + 1)) != "earlier\r\n") ++saved;
    for (int p = 1; p <= 6; ++p) {
      EXPECT_EQ(ReadFile(dir / testing_support::PieceName(p)), p <= saved ? pieces[p - 1] : "earlier\r\n")
          << "stop at " << stop_at << ", piece " << p;
    }
    stopped_midway = stopped_midway || (saved > 0 && saved < 6);
    EXPECT_EQ(ListFolder(dir.path()).size(), 7u) << stop_at;  // the log and six pieces, no temporary file
  }
  EXPECT_TRUE(stopped_midway);
  textlog::TextWindow::SetChunkForTesting(0);
  textlog::SaveBatch::SetFilesForTesting(0);
}

INSTANTIATE_TEST_SUITE_P(Batches, StoppingSplitByCount, testing::Values(0, 2),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return info.param == 0 ? std::string("AsUsual") : "Of" + std::to_string(info.param);
                         });

}  // namespace
