/*
 * Checks how text becomes a list of lines and goes back to disk. Text is cut at CR, LF or CR LF on
 * the way in and written with CR LF on the way out; failures arrive as Failure exceptions whose
 * whole message is compared. Tests that touch the disk work in a TempDir of their own, so listing
 * the folder after a save shows whether a temporary file was left. The POSIX part makes a save
 * fail midway in a forked child, and checks symbolic links and modes.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "files/failure.h"
#include "tests/test_support.h"
#include "textlog/line_list.h"

namespace {

using testing_support::Exists;
using testing_support::ListFolder;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using textlog::Failure;
using textlog::LineList;

// Copies the lines into owned strings, so that a list can be compared with a plain vector.
std::vector<std::string> Lines(const LineList& list) {
  return std::vector<std::string>(list.Lines().begin(), list.Lines().end());
}

TEST(SplitLines, LineBreaksAndTheEndOfText) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\r\n", {""}},
      {"\n", {""}},
      {"\r", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},          // a last line without a break is a line
      {"a\r\r\nb", {"a", "", "b"}},    // a lone CR, then CR LF
      {"a\n\rb", {"a", "", "b"}},      // LF CR is two breaks
      {"a\r\n\r\n", {"a", ""}},
      {"a\0b\r\nc", {"a"}},            // a NUL ends the text
      {std::string("\0abc", 4), {}},
      {"ab\r\ncd\0\r\n", {"ab", "cd"}},
      {"\x83\x5c\r\n", {"\x83\x5c"}},  // other bytes pass unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(textlog::SplitLines(c.bytes)), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST(LoadSave, RoundTripWritesCrLfAfterEveryLine) {
  TempDir dir;
  WriteFile(dir / "in.txt", "one\rtwo\nthree");
  LineList list = textlog::LoadLines(dir / "in.txt");
  ASSERT_EQ(Lines(list), (std::vector<std::string>{"one", "two", "three"}));
  textlog::SaveLines(list, dir / "out.txt");
  EXPECT_EQ(ReadFile(dir / "out.txt"), "one\r\ntwo\r\nthree\r\n");

  // out.txt still holds three lines here. Saving an empty list has to leave zero bytes, not a lone
  // CR LF.
  textlog::SaveLines(LineList(), dir / "out.txt");
  EXPECT_EQ(ReadFile(dir / "out.txt"), "");
}

TEST(LoadLines, UnopenableFilesNameThePath) {
  TempDir dir;
  // A missing file, a folder and an empty path share one message; the empty path leaves two spaces
  // side by side in it.
  for (const std::string& path : {dir / "missing.txt", dir.path(), std::string()}) {
    try {
      textlog::LoadLines(path);
      ADD_FAILURE() << "loaded " << path;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), "ファイル " + path + " は開けません");
    }
  }
}

TEST(LineList, IndexOutsideTheListNamesTheIndex) {
  LineList list = textlog::SplitLines("a\r\nb\r\n");
  EXPECT_EQ(list.At(1), "b");
  // Two lines make 0 and 1 the valid indexes, so 2 is the first past the end. -1 must be reported
  // as "(-1)", so the index has to stay signed.
  for (long long i : {2LL, -1LL, 100LL}) {
    try {
      list.At(i);
      ADD_FAILURE() << i;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), "リストのインデックスが範囲を超えています (" + std::to_string(i) + ")");
    }
  }
}

TEST(LineList, CopiedLinesOutliveTheirSource) {
  LineList copy;
  {
    LineList source = textlog::SplitLines("a\r\nb\r\nc\r\n");
    // The range is half-open: 1 to 3 takes indexes 1 and 2, "b" and "c". source dies at the
    // closing brace, before copy is read.
    copy.AppendFrom(source, 1, 3);
    copy.Append(std::string("own line"));
  }
  EXPECT_EQ(Lines(copy), (std::vector<std::string>{"b", "c", "own line"}));
}

// Saving replaces the file only when the new content is complete: whatever
// fails, the file that was there stays and no temporary file is left.
class SaveFailure : public testing::Test {
 protected:
  void ExpectCannotCreate(const std::string& path) {
    LineList list = textlog::SplitLines("new\r\n");
    try {
      textlog::SaveLines(list, path);
      ADD_FAILURE() << "saved " << path;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), "ファイル " + path + " を作成できません");
    }
  }
  TempDir dir;
};

TEST_F(SaveFailure, PathNamingAFolder) {
  testing_support::MakeFolder(dir / "sub");
  ExpectCannotCreate(dir / "sub");
  ExpectCannotCreate(dir / "sub/");
  EXPECT_EQ(ListFolder(dir.path()), (std::vector<std::string>{"sub"}));
}

TEST_F(SaveFailure, MissingFolderAndEmptyPath) {
  // Missing parent folders are not created: the listing below would show "no".
  ExpectCannotCreate(dir / "no/such/out.txt");
  ExpectCannotCreate("");
  EXPECT_TRUE(ListFolder(dir.path()).empty());
}

#ifndef _WIN32  // a file-size limit, permission bits and symbolic links are POSIX's
TEST_F(SaveFailure, FileSizeLimitLeavesTheEarlierFile) {
  // A child with a small file-size limit: the write fails midway (EFBIG,
  // SIGXFSZ ignored), also for root, which permission bits do not stop.
  WriteFile(dir / "log.txt", "earlier content\r\n");
  // The limit holds for a whole process, so it is set in a child and the test runner can go on
  // writing files.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    LineList big;
    // 100 lines of 1000 bytes plus CR LF come to 100,200 bytes, far beyond the limit of 4096.
    std::string line(1000, 'x');
    for (int i = 0; i < 100; ++i) big.Append(line);
    try {
      textlog::SaveLines(big, dir / "log.txt");
    } catch (const Failure& f) {
      // _exit skips destructors and exit handlers, which belong to the parent. Status 0 means the
      // expected message, 2 another message, 1 a save that reported no failure.
      _exit(f.message() == "ファイル " + (dir / "log.txt") + " を作成できません" ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir / "log.txt"), "earlier content\r\n");
  EXPECT_EQ(ListFolder(dir.path()), (std::vector<std::string>{"log.txt"}));
}

TEST(SaveLines, KeepsPermissionBitsAndFollowsSymlinks) {
  TempDir dir;
  WriteFile(dir / "target.txt", "old\r\n");
  // 0640 differs from the 0644 a new file gets under umask 022, so a replaced file that lost its
  // mode would show.
  chmod((dir / "target.txt").c_str(), 0640);
  symlink("target.txt", (dir / "link.txt").c_str());
  textlog::SaveLines(textlog::SplitLines("new"), dir / "link.txt");

  struct stat st;
  // lstat looks at the link itself, stat further down at the file it leads to. A save that renamed
  // over the link would turn it into a regular file.
  ASSERT_EQ(lstat((dir / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(dir / "target.txt"), "new\r\n");
  ASSERT_EQ(stat((dir / "target.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ListFolder(dir.path()), (std::vector<std::string>{"link.txt", "target.txt"}));
}

TEST(SaveLines, NewFileGetsTheUsualMode) {
  TempDir dir;
  // The umask belongs to the process, so it is fixed for the save and put back at once: 0666
  // without 022 gives 0644.
  mode_t old = umask(022);
  textlog::SaveLines(textlog::SplitLines("x"), dir / "new.txt");
  umask(old);
  struct stat st;
  ASSERT_EQ(stat((dir / "new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

#endif

}  // namespace
