// Paths on Windows, under Wine: the VirtualStore twin of a file under the
// folders Windows virtualizes (Wine does not virtualize: the test names
// folders and a local application data folder of its own), and paths past
// 260 characters.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/atomic_file.h"
#include "files/failure.h"
#include "files/file_system.h"
#include "files/windows_text.h"
#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/split_by_count.h"
#include "tests/test_support.h"

namespace {

using testing_support::Crlf;
using testing_support::Exists;
using testing_support::ListFolder;
using testing_support::MakeFolder;
using testing_support::RankingGames;
using testing_support::ReadFile;
using testing_support::RecordingSink;
using testing_support::TempDir;
using testing_support::WriteFile;
using textlog::PathInUse;
using textlog::PathUse;
using textlog::Wide;
using Names = std::vector<std::string>;

// The path in full, as Windows spells it.
std::string Full(const std::string& path) {
  wchar_t full[32768];
  const DWORD n = GetFullPathNameW(Wide(path).c_str(), 32768, full, nullptr);
  return textlog::Narrow(std::wstring_view(full, n));
}

// Two spellings of one path, letter case aside.
bool SameSpelling(const std::string& a, const std::string& b) {
  const std::wstring wa = Wide(a), wb = Wide(b);
  return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()), TRUE) ==
         CSTR_EQUAL;
}

void Remove(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::u8path(path), ignored);
}

// The test's own "Program Files (x86)" and "Windows", and its own local
// application data folder holding the VirtualStore.
class VirtualStore : public testing::Test {
 protected:
  void SetUp() override {
    MakeFolder(dir / "Local");
    MakeFolder(dir / "Program Files (x86)");
    MakeFolder(dir / "Windows");
    textlog::SetVirtualStoreForTesting(dir / "Local", {dir / "Program Files (x86)", dir / "Windows\\"});
  }
  void TearDown() override { textlog::SetVirtualStoreForTesting("", {}); }

  // Where Windows puts the twin of `path` (under the test's folder): the
  // store, then the path in full without its drive.
  std::string Twin(const std::string& path) const { return Full(dir / "Local/VirtualStore") + Full(path).substr(2); }
  void MakeTwin(const std::string& path, const std::string& bytes) const {
    textlog::MakeFolders(std::string(textlog::FolderPart(Twin(path))));
    WriteFile(Twin(path), bytes);
  }

  TempDir dir;
};

// The path used for each use, the files and folders there being as the
// case says: the twin wins whenever it exists; a write goes to the twin only
// where the real folder cannot take it.
TEST_F(VirtualStore, ThePathThatIsUsed) {
  const std::string program = dir / "Program Files (x86)";
  const std::string log = program + "/MjTonpu/mjscore.txt";
  enum Expect { kAsGiven, kTwin };
  const struct {
    const char* what;
    std::string path;
    PathUse use;
    bool real_file, real_folder, twin_file, twin_folder;
    Expect expect;
  } cases[] = {
      {"read: the twin exists", log, PathUse::kRead, true, true, true, true, kTwin},
      {"read: only the real file", log, PathUse::kRead, true, true, false, true, kAsGiven},
      {"read: neither", log, PathUse::kRead, false, false, false, false, kAsGiven},
      {"read: spelt otherwise", dir / "PROGRAM FILES (X86)\\MjTonpu\\..\\MjTonpu/./mjscore.txt", PathUse::kRead, true,
       true, true, true, kTwin},
      {"read: in the other virtualized folder", dir / "Windows/MjTonpu/mjscore.txt", PathUse::kRead, false, true, true,
       true, kTwin},
      {"read: a folder beside, its name longer", dir / "Program Files (x86)2/MjTonpu/mjscore.txt", PathUse::kRead,
       false, true, true, true, kAsGiven},
      {"read: a folder not virtualized", dir / "Other/mjscore.txt", PathUse::kRead, true, true, true, true, kAsGiven},
      {"write: the twin exists", log, PathUse::kWrite, true, true, true, true, kTwin},
      {"write: the real folder takes it", log, PathUse::kWrite, true, true, false, true, kAsGiven},
      {"write: only the twin's folder", log, PathUse::kWrite, false, false, false, true, kTwin},
      {"write: no folder at all", log, PathUse::kWrite, false, false, false, false, kAsGiven},
      {"write: the virtualized folder itself", program + "/out.txt", PathUse::kWrite, false, true, false, false,
       kAsGiven},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder(textlog::FolderPart(c.path));
    if (c.real_folder) textlog::MakeFolders(folder);
    if (c.real_file) WriteFile(c.path, "real\r\n");
    if (c.twin_folder) textlog::MakeFolders(std::string(textlog::FolderPart(Twin(c.path))));
    if (c.twin_file) WriteFile(Twin(c.path), "twin\r\n");

    const std::string used = PathInUse(c.path, c.use);
    if (c.expect == kTwin) {
      EXPECT_TRUE(SameSpelling(used, Twin(c.path))) << used;  // the folders as the file system spells them
    } else {
      EXPECT_EQ(used, c.path);
    }

    Remove(dir / "Local/VirtualStore");
    for (const char* top : {"Program Files (x86)", "Windows"}) {
      for (const std::string& name : ListFolder(dir / top)) Remove(dir / top + "/" + name);
    }
    Remove(dir / "Program Files (x86)2");
    Remove(dir / "Other");
  }
}

// A folder that exists and that this user may not write to, as Program
// Files is to a standard user: a write goes to the twin, whose folders are
// made. (Linux's /proc through Wine's drive Z:, which no one writes to.)
TEST_F(VirtualStore, AWriteTheRealFolderRefuses) {
  if (!textlog::FolderExists("Z:\\proc\\sys")) GTEST_SKIP() << "no Z:\\proc here";
  textlog::SetVirtualStoreForTesting(dir / "Local", {"Z:\\proc"});
  const std::string path = "Z:\\proc\\sys\\mjscore.txt";
  const std::string twin = Full(dir / "Local/VirtualStore") + "\\proc\\sys\\mjscore.txt";
  EXPECT_EQ(PathInUse(path, PathUse::kRead), path);
  EXPECT_EQ(PathInUse(path, PathUse::kWrite), twin);
  // The twin's folder is there for the client, whose first write makes it;
  // here only a save makes it, so a request refused makes nothing.
  EXPECT_TRUE(textlog::FolderExists(std::string(textlog::FolderPart(twin))));
  EXPECT_FALSE(Exists(std::string(textlog::FolderPart(twin))));
  // A folder that does not exist gets none.
  EXPECT_EQ(PathInUse("Z:\\proc\\none\\mjscore.txt", PathUse::kWrite), "Z:\\proc\\none\\mjscore.txt");

  // An operation's output lands there, and its check sees the twin.
  const std::string log = dir / "mjscore.txt";
  WriteFile(log, Crlf(RankingGames(3)));
  RecordingSink sink;
  const pokunari::SplitRequest request = pokunari::InUse(testing_support::EveryGame(log, path));
  ASSERT_TRUE(pokunari::CheckSplitInputs(request, sink));
  pokunari::RunConditionalSplit(request, sink);
  EXPECT_EQ(ReadFile(twin), Crlf(RankingGames(3)));
}

// The operations read and write the twin, and their checks (the input
// exists, the output's folder exists, the two are one file) look at it.
TEST_F(VirtualStore, OperationsUseTheTwin) {
  const std::string log = dir / "Program Files (x86)/MjTonpu/mjscore.txt";
  MakeFolder(dir / "Program Files (x86)/MjTonpu");
  WriteFile(log, Crlf(RankingGames(2)));  // stale: the client writes its twin
  MakeTwin(log, Crlf(RankingGames(12)));
  RecordingSink sink;

  EXPECT_EQ(pokunari::CountGames(log), 12);
  EXPECT_TRUE(pokunari::CheckOrder(log, sink));

  // The log as its own output: one file, the twin, however spelt.
  pokunari::SplitRequest split = testing_support::EveryGame(log, dir / "program files (x86)\\mjtonpu\\MJSCORE.TXT");
  EXPECT_FALSE(pokunari::CheckSplitInputs(pokunari::InUse(split), sink));
  EXPECT_EQ(sink.shown.back(), "mjscoreと保存先が同じです");

  // Only the twin exists, the client's folder too: the log is found all the
  // same.
  Remove(dir / "Program Files (x86)/MjTonpu");
  split.output_path = dir / "out.txt";
  EXPECT_TRUE(pokunari::CheckSplitInputs(pokunari::InUse(split), sink));
  pokunari::RunConditionalSplit(pokunari::InUse(split), sink);
  EXPECT_EQ(ReadFile(dir / "out.txt"), Crlf(RankingGames(12)));

  // A rewrite in place rewrites the twin; no real file appears.
  const std::string before = ReadFile(Twin(log));
  ASSERT_TRUE(pokunari::ReplaceHandleName("a", "c", log, log, sink));
  EXPECT_NE(ReadFile(Twin(log)), before);
  EXPECT_EQ(pokunari::CountGames(log), 12);
  EXPECT_FALSE(Exists(dir / "Program Files (x86)/MjTonpu"));

  // A folder only the twin has takes the pieces of a split by count, and
  // the merge's output.
  const std::string pieces = dir / "Program Files (x86)/MjTonpu/p.txt";
  EXPECT_TRUE(pokunari::SplitByCount("12", "10", pieces, log, sink));
  EXPECT_EQ(ListFolder(std::string(textlog::FolderPart(Twin(log)))), (Names{"mjscore.txt", "p1.txt", "p2.txt"}));
  pokunari::MergeScoreLogs(log, dir / "out.txt", dir / "Program Files (x86)/MjTonpu/merged.txt", sink);
  EXPECT_TRUE(Exists(std::string(textlog::FolderPart(Twin(log))) + "merged.txt"));
  EXPECT_FALSE(Exists(dir / "Program Files (x86)/MjTonpu"));
}

// A path past 260 characters, as deep folders give: every file call takes
// it, from making its folders to a save over an existing file (Windows
// takes such paths only in the "\\?\" form unless a system setting says
// otherwise; Wine takes them either way, so the form is checked apart).
TEST(WindowsFiles, LongPaths) {
  TempDir dir;
  std::string folder = dir.path();
  while (Full(folder).size() < 300) folder += "/成績フォルダー_" + std::string(30, 'x');
  const std::string log = folder + "/mjscore.txt";
  ASSERT_GT(Full(log).size(), 310u);
  textlog::MakeFolders(folder);
  ASSERT_TRUE(textlog::FolderExists(folder));

  for (int games : {3, 25}) {  // new, then replacing
    textlog::AtomicFile file(log);
    file.Write(Crlf(RankingGames(games)));
    file.Commit();
  }
  EXPECT_TRUE(textlog::FileExists(log));
  std::string backslashed = log;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  EXPECT_TRUE(textlog::SameFile(log, backslashed));
  textlog::FileStamp stamp;
  ASSERT_TRUE(textlog::StampOfPath(log, &stamp));
  EXPECT_EQ(stamp.size, Crlf(RankingGames(25)).size());
  EXPECT_EQ(textlog::FolderEntries(folder), Names{"mjscore.txt"});

  RecordingSink sink;
  EXPECT_EQ(pokunari::CountGames(log), 25);
  ASSERT_TRUE(pokunari::ReplaceHandleName("a", "c", log, log, sink));
  EXPECT_TRUE(pokunari::SplitByCount("25", "10", folder + "/p.txt", log, sink));
  const pokunari::SplitRequest split = testing_support::EveryGame(log, folder + "/all.txt");
  ASSERT_TRUE(pokunari::CheckSplitInputs(split, sink));
  pokunari::RunConditionalSplit(split, sink);
  EXPECT_EQ(ListFolder(folder), (Names{"all.txt", "mjscore.txt", "p1.txt", "p2.txt", "p3.txt"}));
  EXPECT_EQ(ReadFile(folder + "/all.txt"), ReadFile(log));

  // A relative path that is long once the current folder is put in front.
  wchar_t earlier[MAX_PATH];
  ASSERT_TRUE(GetCurrentDirectoryW(MAX_PATH, earlier));
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(dir.path()).c_str()));
  EXPECT_EQ(pokunari::CountGames(log.substr(dir.path().size() + 1)), 25);
  SetCurrentDirectoryW(earlier);
}

// The form long paths go to the file calls in; short ones go as given.
TEST(WindowsFiles, LongPathsInTheirLongForm) {
  const std::string a(120, 'a'), b(120, 'b');
  const std::string deep = "\\" + a + "\\" + b + "\\c.txt";
  wchar_t current[MAX_PATH];
  ASSERT_TRUE(GetCurrentDirectoryW(MAX_PATH, current));
  const struct {
    std::string path;
    std::wstring expected;
  } cases[] = {
      {"C:\\short\\a.txt", L"C:\\short\\a.txt"},
      {"C:/short/../a.txt", L"C:/short/../a.txt"},
      {"relative.txt", L"relative.txt"},
      {"C:" + deep, Wide("\\\\?\\C:" + deep)},
      {"C:/x/..\\" + a + "/" + b + "\\c.txt", Wide("\\\\?\\C:" + deep)},
      {"\\\\server\\share" + deep, Wide("\\\\?\\UNC\\server\\share" + deep)},
      {"\\\\?\\C:\\short", L"\\\\?\\C:\\short"},
      {"\\\\?\\C:" + deep, Wide("\\\\?\\C:" + deep)},
      {deep.substr(1), L"\\\\?\\" + std::wstring(current) + Wide(deep)},
  };
  for (const auto& c : cases) EXPECT_EQ(textlog::FileApiPath(c.path), c.expected) << c.path;
}

}  // namespace
