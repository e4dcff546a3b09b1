// Saves that fail midway: the file-size limit of a child process stops the
// write (SIGXFSZ ignored, so write() fails with EFBIG), which works without
// privileges and also as root, where permission bits stop nothing. Whatever
// fails, the file that stood at the output path stays exactly as it was, no
// temporary file is left, and the failure names the output path.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "bench/loggen.h"
#include "files/failure.h"
#include "files/save_batch.h"
#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/settings.h"
#include "operations/split_by_count.h"
#include "tests/test_support.h"

namespace {

using testing_support::ListFolder;
using testing_support::ReadFile;
using testing_support::RecordingSink;
using testing_support::TempDir;
using testing_support::WriteFile;
using Names = std::vector<std::string>;

// Runs `operation` in a child whose files may not grow past `limit` bytes;
// returns the failure's message, or "" when it ended normally. A child that
// crashes or ends in any other way says so instead, which no test expects.
std::string RunLimited(rlim_t limit, const std::function<void()>& operation) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    std::string message;
    try {
      operation();
    } catch (const textlog::Failure& f) {
      message = f.message();
    } catch (...) {
      _exit(2);  // never back into the test framework's hands in the child
    }
    [[maybe_unused]] ssize_t ignored = write(pipe_fds[1], message.data(), message.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return "waitpid failed";
  if (WIFSIGNALED(status)) return "the child crashed with signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child exited with status " + std::to_string(WEXITSTATUS(status));
  return message;
}

using loggen::GeneratedLog;

class FaultInjection : public testing::Test {
 protected:
  FaultInjection() {
    WriteFile(dir / "mjscore.txt", GeneratedLog(40));
    WriteFile(dir / "out.txt", "the earlier file\r\n");
  }
  std::string CannotCreate(const std::string& path) { return "ファイル " + path + " を作成できません"; }

  TempDir dir;
  RecordingSink sink;
};

TEST_F(FaultInjection, ConditionalSplit) {
  pokunari::SplitRequest request;
  request.input_path = dir / "mjscore.txt";
  request.output_path = dir / "out.txt";
  request.kinds.fill(true);
  request.any_user = request.whole_period = true;
  EXPECT_EQ(RunLimited(4096, [&] { pokunari::RunConditionalSplit(request, sink); }), CannotCreate(dir / "out.txt"));
  EXPECT_EQ(ReadFile(dir / "out.txt"), "the earlier file\r\n");
  EXPECT_EQ(ListFolder(dir.path()), (Names{"mjscore.txt", "out.txt"}));
}

TEST_F(FaultInjection, SplitByCountKeepsEarlierPiecesOfBothKinds) {
  // Ten short games, then ten long ones: the first piece fits the limit,
  // the second does not.
  std::string log;
  for (int g = 0; g < 10; ++g) log += "===== short " + std::to_string(g) + "\r\n";
  for (int g = 0; g < 10; ++g) log += "===== long " + std::to_string(g) + "\r\n" + std::string(2000, 'x') + "\r\n";
  WriteFile(dir / "mjscore.txt", log);
  WriteFile(dir / "p1.txt", "earlier piece 1\r\n");
  WriteFile(dir / "p2.txt", "earlier piece 2\r\n");
  EXPECT_EQ(RunLimited(8192, [&] { pokunari::SplitByCount("1", "10", dir / "p.txt", dir / "mjscore.txt", sink); }),
            CannotCreate(dir / "p2.txt"));
  EXPECT_EQ(ReadFile(dir / "p1.txt").substr(0, 13), "===== short 0");  // saved before the failure
  EXPECT_EQ(ReadFile(dir / "p2.txt"), "earlier piece 2\r\n");
  EXPECT_EQ(ListFolder(dir.path()), (Names{"mjscore.txt", "out.txt", "p1.txt", "p2.txt"}));
}

// Outputs of several megabytes: the write that fails is the writer
// thread's, while the log is still being read.
TEST_F(FaultInjection, ConditionalSplitFailingInTheWriterThread) {
  WriteFile(dir / "mjscore.txt", GeneratedLog(1200));  // about 6 MB
  pokunari::SplitRequest request;
  request.input_path = dir / "mjscore.txt";
  request.output_path = dir / "out.txt";
  request.kinds.fill(true);
  request.any_user = request.whole_period = true;
  EXPECT_EQ(RunLimited(3 << 20, [&] { pokunari::RunConditionalSplit(request, sink); }), CannotCreate(dir / "out.txt"));
  EXPECT_EQ(ReadFile(dir / "out.txt"), "the earlier file\r\n");
  EXPECT_EQ(ListFolder(dir.path()), (Names{"mjscore.txt", "out.txt"}));
}

// A piece is put in place while the next one is read. Whichever piece fails,
// the pieces before it are saved, the earlier files from it on stay, and the
// failure names it.
TEST_F(FaultInjection, SplitByCountWithPiecesSavedWhileReadingOn) {
  const auto games = [](int count, std::size_t size) {
    std::string text;
    for (int g = 0; g < count; ++g) text += "===== game\r\n" + std::string(size, 'x') + "\r\n";
    return text;
  };
  const std::size_t kLimit = 3 << 20;
  struct Case {
    std::string log;
    int failing;  // the piece that fails
  };
  const Case cases[] = {
      {games(10, 200000) + games(10, 400000) + games(10, 1000), 2},  // 2 MB, 4 MB, small
      {games(10, 400000) + games(10, 200000), 1},                    // 4 MB, 2 MB
      {games(10, 200000) + games(10, 200000) + games(10, 400000), 3},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "mjscore.txt", c.log);
    for (int piece = 1; piece <= 3; ++piece) {
      WriteFile(dir / testing_support::PieceName(piece), "earlier piece\r\n");
    }
    EXPECT_EQ(RunLimited(kLimit, [&] { pokunari::SplitByCount("1", "10", dir / "p.txt", dir / "mjscore.txt", sink); }),
              CannotCreate(dir / testing_support::PieceName(c.failing)));
    for (int piece = 1; piece <= 3; ++piece) {
      const std::string text = ReadFile(dir / testing_support::PieceName(piece));
      if (piece < c.failing) {
        EXPECT_EQ(text.substr(0, 10), "===== game") << c.failing << " " << piece;
      } else {
        EXPECT_EQ(text, "earlier piece\r\n") << c.failing << " " << piece;
      }
    }
    EXPECT_EQ(ListFolder(dir.path()), (Names{"mjscore.txt", "out.txt", "p1.txt", "p2.txt", "p3.txt"}));
  }
}

// Pieces are put in place in batches; a failure after a whole batch went
// out, with the next batch half gathered, still keeps exactly the pieces
// before it.
TEST_F(FaultInjection, SplitByCountFailingInItsSecondBatch) {
  std::string log;
  for (int g = 0; g < 700; ++g) log += "===== game\r\n" + std::string(g / 10 == 69 ? 400000 : 100, 'x') + "\r\n";
  WriteFile(dir / "mjscore.txt", log);
  WriteFile(dir / "p70.txt", "earlier piece\r\n");
  EXPECT_EQ(RunLimited(3 << 20, [&] { pokunari::SplitByCount("1", "10", dir / "p.txt", dir / "mjscore.txt", sink); }),
            CannotCreate(dir / "p70.txt"));
  Names want = {"mjscore.txt", "out.txt"};
  for (int piece = 1; piece <= 70; ++piece) want.push_back(testing_support::PieceName(piece));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ListFolder(dir.path()), want);
  EXPECT_EQ(ReadFile(dir / "p69.txt"), log.substr(68 * 10 * 114, 10 * 114));
  EXPECT_EQ(ReadFile(dir / "p70.txt"), "earlier piece\r\n");
}

// A piece that fails in a batch the batch's thread puts in place, while
// the next pieces are written: the pieces before it are saved, it and every
// later one (written meanwhile, some in batches of their own) are dropped.
TEST_F(FaultInjection, SplitByCountFailingInABatchPutInPlaceMeanwhile) {
  std::string log;
  for (int g = 0; g < 300; ++g) log += "===== game\r\n" + std::string(g / 10 == 9 ? 400000 : 100, 'x') + "\r\n";
  WriteFile(dir / "mjscore.txt", log);
  WriteFile(dir / "p10.txt", "earlier piece\r\n");
  WriteFile(dir / "p20.txt", "earlier piece\r\n");
  textlog::SaveBatch::SetFilesForTesting(4);  // pieces 9 to 12 go together
  EXPECT_EQ(RunLimited(3 << 20, [&] { pokunari::SplitByCount("1", "10", dir / "p.txt", dir / "mjscore.txt", sink); }),
            CannotCreate(dir / "p10.txt"));
  textlog::SaveBatch::SetFilesForTesting(0);
  Names want = {"mjscore.txt", "out.txt", "p10.txt", "p20.txt"};
  for (int piece = 1; piece <= 9; ++piece) want.push_back(testing_support::PieceName(piece));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ListFolder(dir.path()), want);
  EXPECT_EQ(ReadFile(dir / "p9.txt"), log.substr(8 * 10 * 114, 10 * 114));
  EXPECT_EQ(ReadFile(dir / "p10.txt"), "earlier piece\r\n");
  EXPECT_EQ(ReadFile(dir / "p20.txt"), "earlier piece\r\n");
}

TEST_F(FaultInjection, MergeIntoOneOfItsInputs) {
  WriteFile(dir / "b.txt", GeneratedLog(30, 2));
  const std::string a = ReadFile(dir / "mjscore.txt");
  EXPECT_EQ(RunLimited(4096, [&] { pokunari::MergeScoreLogs(dir / "mjscore.txt", dir / "b.txt", dir / "mjscore.txt", sink); }),
            CannotCreate(dir / "mjscore.txt"));
  EXPECT_TRUE(ReadFile(dir / "mjscore.txt") == a);
  EXPECT_EQ(ListFolder(dir.path()), (Names{"b.txt", "mjscore.txt", "out.txt"}));
}

TEST_F(FaultInjection, ReplacementIntoItsInput) {
  const std::string log = ReadFile(dir / "mjscore.txt");
  EXPECT_EQ(RunLimited(4096,
                       [&] { pokunari::ReplaceHandleName("a", "b", dir / "mjscore.txt", dir / "mjscore.txt", sink); }),
            CannotCreate(dir / "mjscore.txt"));
  EXPECT_TRUE(ReadFile(dir / "mjscore.txt") == log);
  EXPECT_EQ(ListFolder(dir.path()), (Names{"mjscore.txt", "out.txt"}));
}

TEST_F(FaultInjection, SettingsFile) {
  WriteFile(dir / "pokunari_1.txt", "earlier settings\r\n");
  pokunari::SplitPageFields fields = pokunari::DefaultSplitPageFields();
  fields.input_path = std::string(300, 'x');
  EXPECT_EQ(RunLimited(64, [&] { pokunari::SaveSettings(dir / "pokunari_1.txt", fields); }),
            CannotCreate(dir / "pokunari_1.txt"));
  EXPECT_EQ(ReadFile(dir / "pokunari_1.txt"), "earlier settings\r\n");
  EXPECT_EQ(ListFolder(dir.path()), (Names{"mjscore.txt", "out.txt", "pokunari_1.txt"}));
}

// Without a limit the same saves go through: the failures above are the
// limit's doing.
TEST_F(FaultInjection, TheSameSavesPassWithoutALimit) {
  EXPECT_EQ(RunLimited(RLIM_INFINITY, [&] { pokunari::ReplaceHandleName("a", "b", dir / "mjscore.txt", dir / "out.txt", sink); }),
            "");
  EXPECT_NE(ReadFile(dir / "out.txt"), "the earlier file\r\n");
}

// The failure carries the system's reason: the file grew past its limit.
TEST_F(FaultInjection, TheReasonIsTheSystems) {
  EXPECT_EQ(RunLimited(4096,
                       [&] {
                         std::error_code reason;
                         try {
                           pokunari::ReplaceHandleName("a", "b", dir / "mjscore.txt", dir / "out.txt", sink);
                         } catch (const textlog::Failure& f) {
                           reason = f.reason();
                         }
                         if (reason != std::errc::file_too_large) throw textlog::Failure("reason: " + reason.message());
                       }),
            "");
}

// The harness itself: a child that crashes or exits early is no pass.
TEST(RunLimited, ReportsAChildThatDoesNotEndNormally) {
  // (Under the sanitizers a crash may end in another signal or an exit.)
  EXPECT_EQ(RunLimited(RLIM_INFINITY, [] { raise(SIGSEGV); }).substr(0, 10), "the child ");
  EXPECT_EQ(RunLimited(RLIM_INFINITY, [] { throw std::runtime_error("not a Failure"); }), "the child exited with status 2");
  EXPECT_EQ(RunLimited(RLIM_INFINITY, [] { _exit(3); }), "the child exited with status 3");
  EXPECT_EQ(RunLimited(RLIM_INFINITY, [] {}), "");
}

// An output path that names a folder, or lies in a folder that is not there.
TEST_F(FaultInjection, OutputPathsThatCannotBeFiles) {
  mkdir((dir / "folder").c_str(), 0755);
  for (const std::string& out : {dir / "folder", dir / "missing/out.txt"}) {
    EXPECT_EQ(RunLimited(RLIM_INFINITY, [&] { pokunari::MergeScoreLogs(dir / "mjscore.txt", dir / "mjscore.txt", out, sink); }),
              CannotCreate(out));
    EXPECT_EQ(RunLimited(RLIM_INFINITY, [&] { pokunari::ReplaceHandleName("a", "b", dir / "mjscore.txt", out, sink); }),
              CannotCreate(out));
  }
  EXPECT_EQ(ListFolder(dir.path()), (Names{"folder", "mjscore.txt", "out.txt"}));
  EXPECT_TRUE(ListFolder(dir / "folder").empty());
}

}  // namespace
