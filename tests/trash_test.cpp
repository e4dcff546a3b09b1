// A file a save replaced goes to the desktop's trash, by a rename, with
// what the trash needs to put it back where it was; where that file system
// has no trash for the user, it stays for the caller to remove.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#else
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <algorithm>
#include <iostream>
#include <regex>
#endif

#include "bench/loggen.h"
#include "files/file_system.h"
#include "files/in_place_guard.h"
#include "files/local_time.h"
#include "files/notices.h"
#include "files/trash.h"
#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/settings.h"
#include "operations/split_by_count.h"
#include "tests/test_support.h"
#ifdef _WIN32
#include "files/windows_text.h"
#endif

namespace {

using testing_support::Exists;
using testing_support::ListFolder;
using testing_support::MakeFolder;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using textlog::MoveToTrash;
using textlog::TrashResult;
using Names = std::vector<std::string>;

#ifndef _WIN32  // the freedesktop.org trash of Linux desktops

// The local time as a .trashinfo gives it.
std::string DeletionDate(std::time_t t) {
  const std::tm local = textlog::LocalTime(t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

ino_t InodeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// A .trashinfo holds `path` (as written) and a deletion date between the
// test's start and now, and nothing else.
void ExpectTrashInfo(const std::string& info, const std::string& path, std::time_t since) {
  std::smatch date;
  ASSERT_TRUE(std::regex_match(info, date, std::regex("\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=([^\n]*)\n")))
      << info;
  EXPECT_EQ(date[1].str(), path);
  EXPECT_GE(date[2].str(), DeletionDate(since));
  EXPECT_LE(date[2].str(), DeletionDate(std::time(nullptr)));
}

// A temporary folder with the user's trash under it: $XDG_DATA_HOME is
// `data` (not made) for the test's time.
class TrashTest : public testing::Test {
 protected:
  TrashTest() : data_(dir_ / "data"), trash_(data_ + "/Trash"), since_(std::time(nullptr)) {
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
  }
  ~TrashTest() override {
    if (old_.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", old_.c_str(), 1);
  }

  TempDir dir_;
  std::string data_, trash_, old_;
  std::time_t since_;
};

TEST_F(TrashTest, GoesToTheUsersTrashByARenameWithWhereItCameFrom) {
  // The file at the save's temporary name, the name the user knew it by:
  // that of the new file now.
  struct Case {
    const char* name;
    const char* path;  // Path= after the folder's path
  } cases[] = {
      {"mjscore.txt", "/mjscore.txt"},
      {"東風荘 ログ.txt", "/%E6%9D%B1%E9%A2%A8%E8%8D%98%20%E3%83%AD%E3%82%B0.txt"},
      {"a%b#c?d&e=f+g;h:i,j@k$l.txt", "/a%25b%23c%3Fd%26e%3Df%2Bg%3Bh%3Ai%2Cj%40k%24l.txt"},
      {"-_.!~*'().txt", "/-_.!~*'().txt"},
      {"tab\tand\nnewline", "/tab%09and%0Anewline"},
  };
  ASSERT_TRUE(std::regex_match(dir_.path(), std::regex("[-/_.A-Za-z0-9]*"))) << "a folder to write Path= of as it is";
  MakeFolder(dir_ / "logs");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_ / "logs/.pokunari-save-ab12cd", original = dir_ / "logs/" + c.name;
    WriteFile(file, "old log");
    WriteFile(original, "new log");
    const ino_t inode = InodeOf(file);

    ASSERT_EQ(MoveToTrash(file, original), TrashResult::kTrashed) << textlog::LastError().message();
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(ReadFile(original), "new log");
    const std::string trashed = trash_ + "/files/" + c.name;
    EXPECT_EQ(ReadFile(trashed), "old log");
    EXPECT_EQ(InodeOf(trashed), inode) << "moved, not copied";
    ExpectTrashInfo(ReadFile(trash_ + "/info/" + c.name + ".trashinfo"), dir_.path() + "/logs" + c.path, since_);
  }
  // Made where missing, the user's alone.
  struct stat st;
  ASSERT_EQ(stat(trash_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(TrashTest, ANameTakenInTheTrashGetsANumber) {
  // What another program left in files/ without its .trashinfo is kept too.
  MakeFolder(data_);
  MakeFolder(trash_);
  MakeFolder(trash_ + "/files");
  MakeFolder(trash_ + "/info");
  WriteFile(trash_ + "/files/mjscore.3.txt", "someone else's");
  std::string long_name(100, 'x'), long_path = long_name;
  for (int i = 0; i < 10; ++i) {
    long_name += "東風荘ログ";  // 15 bytes
    long_path += "%E6%9D%B1%E9%A2%A8%E8%8D%98%E3%83%AD%E3%82%B0";
  }
  long_name += ".txt";
  long_path += ".txt";
  struct Case {
    const char* what;
    std::string name;
    std::string path;  // Path= after the folder's path
    Names names;  // in files/, in the order trashed
  } cases[] = {
      {"an extension", "mjscore.txt", "mjscore.txt", {"mjscore.txt", "mjscore.2.txt", "mjscore.4.txt"}},
      {"none", "mjscore", "mjscore", {"mjscore", "mjscore.2", "mjscore.3"}},
      {"a hidden file's", ".mjscore", ".mjscore", {".mjscore", ".mjscore.2", ".mjscore.3"}},
      // The stem cut at a character, so that NAME.trashinfo still fits
      // 255 bytes.
      {"a long name", long_name, long_path,
       {long_name.substr(0, 241) + ".txt", long_name.substr(0, 238) + ".2.txt", long_name.substr(0, 238) + ".3.txt"}},
  };
  MakeFolder(dir_ / "logs");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string original = dir_ / "logs/" + c.name;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      const std::string file = dir_ / "logs/.pokunari-save-" + std::to_string(i);
      WriteFile(file, "old " + std::to_string(i));
      ASSERT_EQ(MoveToTrash(file, original), TrashResult::kTrashed) << textlog::LastError().message();
      EXPECT_EQ(ReadFile(trash_ + "/files/" + c.names[i]), "old " + std::to_string(i)) << c.names[i];
      ExpectTrashInfo(ReadFile(trash_ + "/info/" + c.names[i] + ".trashinfo"), dir_ / "logs/" + c.path, since_);
    }
  }
  EXPECT_EQ(ReadFile(trash_ + "/files/mjscore.3.txt"), "someone else's");

  // Past .9 the number is drawn at random: a trash full of earlier logs is
  // not tried name by name.
  for (int i = 5; i <= 9; ++i) WriteFile(trash_ + "/files/mjscore." + std::to_string(i) + ".txt", "earlier");
  WriteFile(dir_ / "logs/.pokunari-save-x", "old x");
  ASSERT_EQ(MoveToTrash(dir_ / "logs/.pokunari-save-x", dir_ / "logs/mjscore.txt"), TrashResult::kTrashed);
  std::smatch number;
  int drawn = 0;
  for (const std::string& name : ListFolder(trash_ + "/files")) {
    if (std::regex_match(name, number, std::regex("mjscore\\.([0-9]+)\\.txt")) && std::stoi(number[1]) >= 10) {
      ++drawn;
      EXPECT_EQ(ReadFile(trash_ + "/files/" + name), "old x");
    }
  }
  EXPECT_EQ(drawn, 1);
}

TEST_F(TrashTest, AFileThatCannotBeMovedLeavesNoTraceInTheTrash) {
  // Gone before the move.
  const std::string original = dir_ / "mjscore.txt";
  ASSERT_EQ(MoveToTrash(dir_ / ".pokunari-save-gone", original), TrashResult::kFailed);
  EXPECT_EQ(textlog::LastError(), std::errc::no_such_file_or_directory);

  // One that cannot be renamed away from where it is: a folder seen through
  // a bind mount, on the same file system as the trash but not on the same
  // mount (or, not as root, a folder this user may not write).
  MakeFolder(dir_ / "real");
  MakeFolder(dir_ / "seen");
  WriteFile(dir_ / "real/.pokunari-save-ab12cd", "old log");
  std::string folder = dir_ / "real";
  if (geteuid() == 0) {
    ASSERT_EQ(mount(folder.c_str(), (dir_ / "seen").c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    folder = dir_ / "seen";
  } else {
    chmod(folder.c_str(), 0555);
  }
  const TrashResult result = MoveToTrash(folder + "/.pokunari-save-ab12cd", folder + "/mjscore.txt");
  const std::error_code reason = textlog::LastError();
  if (geteuid() == 0) umount2((dir_ / "seen").c_str(), MNT_DETACH);
  chmod((dir_ / "real").c_str(), 0755);
  EXPECT_EQ(result, TrashResult::kFailed);
  EXPECT_TRUE(reason == std::errc::cross_device_link || reason == std::errc::permission_denied) << reason.message();
  EXPECT_EQ(ReadFile(dir_ / "real/.pokunari-save-ab12cd"), "old log");
  EXPECT_EQ(ListFolder(trash_ + "/info"), Names{});
  EXPECT_EQ(ListFolder(trash_ + "/files"), Names{});
}

TEST_F(TrashTest, NoTrashWhereTheUsersTrashCannotBeMade) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any folder (the read-only file system below stands for this)";
  MakeFolder(data_);
  chmod(data_.c_str(), 0555);
  WriteFile(dir_ / ".pokunari-save-ab12cd", "old log");
  const TrashResult result = MoveToTrash(dir_ / ".pokunari-save-ab12cd", dir_ / "mjscore.txt");
  chmod(data_.c_str(), 0755);
  EXPECT_EQ(result, TrashResult::kNoTrash);
  EXPECT_EQ(ReadFile(dir_ / ".pokunari-save-ab12cd"), "old log");
}

// A file system of its own (a tmpfs) at `mnt`, for the trash at its top.
class OtherFileSystemTest : public TrashTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system of the test's own needs root";
    MakeFolder(mnt_);
    ASSERT_EQ(mount("tmpfs", mnt_.c_str(), "tmpfs", 0, "size=1m,mode=0755"), 0) << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(mnt_.c_str(), MNT_DETACH);
  }

  std::string mnt_ = dir_ / "mnt";
  bool mounted_ = false;
};

TEST_F(OtherFileSystemTest, GoesToTheTrashAtTheTopOfThatFileSystem) {
  // Run as root: the user's own trash there is .Trash-0.
  struct Case {
    const char* what;
    std::function<void(const std::string& mnt)> prepare;
    const char* trash;  // under the mount, empty for none
  } cases[] = {
      {"none there yet: the user's own, made", [](const std::string&) {}, ".Trash-0"},
      {"one an administrator made for all", [](const std::string& mnt) {
         MakeFolder(mnt + "/.Trash");
         chmod((mnt + "/.Trash").c_str(), 01777);
       }, ".Trash/0"},
      {"the administrator's without the sticky bit: anyone could take it", [](const std::string& mnt) {
         MakeFolder(mnt + "/.Trash");
         chmod((mnt + "/.Trash").c_str(), 0777);
       }, ".Trash-0"},
      {"the administrator's as a symbolic link", [](const std::string& mnt) {
         MakeFolder(mnt + "/elsewhere");
         chmod((mnt + "/elsewhere").c_str(), 01777);
         ASSERT_EQ(symlink("elsewhere", (mnt + "/.Trash").c_str()), 0);
       }, ".Trash-0"},
      {"the user's own held by another user", [](const std::string& mnt) {
         MakeFolder(mnt + "/.Trash-0");
         ASSERT_EQ(chown((mnt + "/.Trash-0").c_str(), 12345, 12345), 0);
       }, ""},
      {"a read-only file system", [](const std::string& mnt) {
         ASSERT_EQ(mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
       }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(umount2(mnt_.c_str(), 0), 0);
    ASSERT_EQ(mount("tmpfs", mnt_.c_str(), "tmpfs", 0, "size=1m,mode=0755"), 0) << std::strerror(errno);
    MakeFolder(mnt_ + "/logs");
    const std::string file = mnt_ + "/logs/.pokunari-save-ab12cd", original = mnt_ + "/logs/東風荘.txt";
    WriteFile(file, "old log");
    const ino_t inode = InodeOf(file);
    c.prepare(mnt_);

    const TrashResult result = MoveToTrash(file, original);
    EXPECT_FALSE(Exists(trash_)) << "never the user's trash on another file system";
    if (*c.trash == '\0') {
      EXPECT_EQ(result, TrashResult::kNoTrash);
      EXPECT_EQ(ReadFile(file), "old log");
      continue;
    }
    ASSERT_EQ(result, TrashResult::kTrashed) << textlog::LastError().message();
    const std::string trash = mnt_ + "/" + c.trash;
    EXPECT_EQ(InodeOf(trash + "/files/東風荘.txt"), inode) << "moved, not copied";
    // Relative to the top, so that it restores wherever the file system is
    // mounted next.
    ExpectTrashInfo(ReadFile(trash + "/info/東風荘.txt.trashinfo"), "logs/%E6%9D%B1%E9%A2%A8%E8%8D%98.txt", since_);
    struct stat st;
    ASSERT_EQ(lstat(trash.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
}

TEST_F(OtherFileSystemTest, ANameOutsideTheFileSystemStaysAbsolute) {
  // Only a path under the top is written relative to it: not one that
  // merely starts with the same letters.
  WriteFile(mnt_ + "/.pokunari-save-ab12cd", "old log");
  ASSERT_EQ(MoveToTrash(mnt_ + "/.pokunari-save-ab12cd", mnt_ + "2/mjscore.txt"), TrashResult::kTrashed);
  ExpectTrashInfo(ReadFile(mnt_ + "/.Trash-0/info/mjscore.txt.trashinfo"), mnt_ + "2/mjscore.txt", since_);
}

// What each operation replaces goes to the trash, with where it was (a
// split by count's pieces too: another file may have a piece's name); the
// settings file, a new file and a front end that asks for removal put
// nothing there.
TEST_F(TrashTest, WhatASaveReplacesGoesToTheTrash) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&, testing_support::RecordingSink&)> run;
    Names trashed;  // the names whose earlier bytes go to the trash
    bool removed = false;  // the front end asks for removal
  };
  using pokunari::MergeScoreLogs;
  using pokunari::ReplaceHandleName;
  const Case cases[] = {
      {"rename in place", [](const TempDir& d, auto& s) { ReplaceHandleName("a", "b", d / "a.txt", d / "a.txt", s); }, {"a.txt"}},
      {"merge into the first log", [](const TempDir& d, auto& s) { MergeScoreLogs(d / "a.txt", d / "b.txt", d / "a.txt", s); }, {"a.txt"}},
      {"merge into the second log", [](const TempDir& d, auto& s) { MergeScoreLogs(d / "b.txt", d / "a.txt", d / "a.txt", s); }, {"a.txt"}},
      {"split over an earlier file",
       [](const TempDir& d, auto& s) { pokunari::RunConditionalSplit(testing_support::EveryGame(d / "a.txt", d / "out.txt"), s); },
       {"out.txt"}},
      {"split into a new file",
       [](const TempDir& d, auto& s) { pokunari::RunConditionalSplit(testing_support::EveryGame(d / "a.txt", d / "new.txt"), s); },
       {}},
      {"split by count over earlier pieces",
       [](const TempDir& d, auto& s) { pokunari::RunSplitByCount({"40", "10", d / "out.txt", d / "a.txt"}, s); },
       {"out1.txt", "out2.txt"}},
      {"the settings file saved over its earlier self",
       [](const TempDir& d, auto&) { pokunari::SaveSettings(d / "out.txt", pokunari::DefaultSplitPageFields()); }, {}},
      {"rename in place, removal asked for",
       [](const TempDir& d, auto& s) { ReplaceHandleName("a", "b", d / "a.txt", d / "a.txt", s); }, {}, true},
      {"split by count, removal asked for",
       [](const TempDir& d, auto& s) { pokunari::RunSplitByCount({"40", "10", d / "out.txt", d / "a.txt"}, s); }, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string log = loggen::GeneratedLog(40);
    WriteFile(dir / "a.txt", log);
    WriteFile(dir / "b.txt", loggen::GeneratedLog(30, 2));
    for (const char* earlier : {"out.txt", "out1.txt", "out2.txt"}) WriteFile(dir / earlier, "earlier\r\n");
    if (c.removed) textlog::SetReplacedFiles(textlog::ReplacedFiles::kRemoved);
    testing_support::RecordingSink sink;
    c.run(dir, sink);
    textlog::SetReplacedFiles(textlog::ReplacedFiles::kToTrash);
    if (c.trashed.empty()) {
      EXPECT_FALSE(Exists(trash_ + "/files"));
      continue;
    }
    EXPECT_EQ(ListFolder(trash_ + "/files"), c.trashed);
    for (const std::string& name : c.trashed) {
      EXPECT_TRUE(ReadFile(trash_ + "/files/" + name) == (name == "a.txt" ? log : "earlier\r\n")) << name;
      ExpectTrashInfo(ReadFile(trash_ + "/info/" + name + ".trashinfo"), dir / name, since_);
    }
    std::filesystem::remove_all(std::filesystem::u8path(data_));
  }
}

// The dated name a replaced file is kept under beside its target.
TEST(Trash, NameBesideKeepsTheExtensionLast) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  const struct {
    const char* original;
    int attempt;
    const char* beside;
    const char* note = "";
  } cases[] = {
      {"/logs/mjscore.txt", 1, "/logs/mjscore (pokunari 2026-12-07 090503).txt"},
      {"/logs/mjscore.txt", 2, "/logs/mjscore (pokunari 2026-12-07 090503 2).txt"},
      {"mjscore.old.txt", 1, "mjscore.old (pokunari 2026-12-07 090503).txt"},
      {"/logs.d/mjscore", 1, "/logs.d/mjscore (pokunari 2026-12-07 090503)"},
      {"/logs/.hidden", 1, "/logs/.hidden (pokunari 2026-12-07 090503)"},
      // A save killed before its new file was in place.
      {"/logs/mjscore.txt", 1, "/logs/mjscore (pokunari 2026-12-07 090503 途中).txt", " 途中"},
      {"/logs/mjscore.txt", 3, "/logs/mjscore (pokunari 2026-12-07 090503 途中 3).txt", " 途中"},
      // A name dated already stays as it is.
      {"/logs/mjscore (pokunari 2026-12-01 101010 途中).txt", 1, "/logs/mjscore (pokunari 2026-12-01 101010 途中).txt"},
      {"/logs/mjscore (pokunari 2026-12-01 101010).txt", 2, "/logs/mjscore (pokunari 2026-12-01 101010 2).txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(textlog::NameBeside(c.original, t, c.attempt, c.note), c.beside) << c.original;
}

// Where no trash takes a file a save replaced, it is kept beside the new
// file under its dated name, never deleted, and the user is told where.
TEST_F(TrashTest, WhereNoTrashTakesItTheReplacedFileIsKeptBeside) {
  struct Case {
    const char* what;
    // Makes the place, returns the folder the log is in; sets `skip` when it cannot.
    std::function<std::string(const TempDir&, std::string* skip)> prepare;
    bool has_reason;  // the trash said why (a move refused, not no trash at all)
  };
  const std::string data = data_;
  const Case cases[] = {
      {"no trash to be had for this user",
       [data](const TempDir& d, std::string* skip) {
         if (geteuid() != 0) {
           // The user's own trash cannot be made.
           MakeFolder(data);
           chmod(data.c_str(), 0555);
           MakeFolder(d / "logs");
           return d / "logs";
         }
         // A file system whose trash for this user is another user's.
         MakeFolder(d / "mnt");
         if (mount("tmpfs", (d / "mnt").c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) *skip = std::strerror(errno);
         MakeFolder(d / "mnt/.Trash-0");
         chown((d / "mnt/.Trash-0").c_str(), 12345, 12345);
         MakeFolder(d / "mnt/logs");
         return d / "mnt/logs";
       },
       false},
      {"the trash on another mount of the same disk (a bind mount)",
       [](const TempDir& d, std::string* skip) {
         MakeFolder(d / "real");
         MakeFolder(d / "seen");
         if (geteuid() != 0) {
           *skip = "a bind mount needs root";
         } else if (mount((d / "real").c_str(), (d / "seen").c_str(), nullptr, MS_BIND, nullptr) != 0) {
           *skip = std::strerror(errno);
         }
         return d / "seen";
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string skip;
    const std::string folder = c.prepare(dir, &skip);
    if (!skip.empty()) {
      std::cout << "skipped: " << c.what << ": " << skip << "\n";
      continue;
    }
    const std::string log = loggen::GeneratedLog(20);
    WriteFile(folder + "/mjscore.txt", log);
    const std::time_t before = std::time(nullptr);
    testing_support::RecordingSink sink;
    pokunari::ReplaceHandleName("a", "b", folder + "/mjscore.txt", folder + "/mjscore.txt", sink);
    const std::vector<std::string> notes = textlog::TakeKeptNotes();
    Names listed = ListFolder(folder);
    umount2((dir / "mnt").c_str(), MNT_DETACH);
    umount2((dir / "seen").c_str(), MNT_DETACH);
    chmod(data_.c_str(), 0755);
    EXPECT_EQ(sink.shown, Names{"HN 置換終了"});
    ASSERT_EQ(listed.size(), 2u) << testing::PrintToString(listed);
    // Named for the second of the save.
    std::string kept;
    for (std::time_t t = before; t <= std::time(nullptr) && kept.empty(); ++t) {
      const std::string name = textlog::NameBeside("mjscore.txt", textlog::LocalTime(t), 1);
      if (std::find(listed.begin(), listed.end(), name) != listed.end()) kept = name;
    }
    ASSERT_FALSE(kept.empty()) << testing::PrintToString(listed);
    ASSERT_EQ(notes.size(), 1u);
    const std::string said = "ファイル " + folder + "/mjscore.txt の置き換えた前の版はごみ箱に移せなかったので " + folder +
                             "/" + kept + " として残しました";
    if (c.has_reason) {
      EXPECT_EQ(notes[0], said + " (" + std::make_error_code(std::errc::cross_device_link).message() + ")");
    } else {
      EXPECT_EQ(notes[0], said);
    }
    EXPECT_EQ(textlog::TakeKeptNotes(), Names{}) << "taken once";
  }
}

// Many files kept beside (a split by count's pieces on a disk without a
// trash): the first few are named, the rest counted in one more line.
TEST(Trash, KeptFileNotesNameAFewAndCountTheRest) {
  const struct {
    int kept;
    std::size_t lines;
    const char* last;
  } cases[] = {
      {0, 0, nullptr},
      {1, 1, "ファイル p1.txt の置き換えた前の版はごみ箱に移せなかったので p1 (k).txt として残しました (why)"},
      {textlog::kKeptNotes, 3, "ファイル p3.txt の置き換えた前の版はごみ箱に移せなかったので p3 (k).txt として残しました (why)"},
      {textlog::kKeptNotes + 5, 4, "ほか 5 個のファイルも、置き換えた前の版を同じように残しました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    for (int i = 1; i <= c.kept; ++i) {
      const std::string n = std::to_string(i);
      textlog::NoteKeptFile(std::string("p").append(n).append(".txt"), std::string("p").append(n).append(" (k).txt"), "why");
    }
    const std::vector<std::string> notes = textlog::TakeKeptNotes();
    ASSERT_EQ(notes.size(), c.lines);
    if (c.last) {
      EXPECT_EQ(notes.back(), c.last);
    }
  }
}

// PutAside keeps a file beside its target under a name of its own: one
// taken already gets a number, and nothing is ever written over.
TEST_F(TrashTest, KeptBesideNeverOverAnotherFile) {
  const std::string original = dir_ / "mjscore.txt";
  const std::tm now = textlog::LocalTime(std::time(nullptr));
  Names taken;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    for (int second = 0; second < 3; ++second) {
      std::tm t = now;
      t.tm_sec += second;
      std::mktime(&t);
      const std::string name = textlog::NameBeside(original, t, attempt);
      WriteFile(name, "another");
      taken.push_back(name);
    }
  }
  WriteFile(dir_ / ".pokunari-save-ab12cd", "old log");
  std::string kept;
  ASSERT_TRUE(textlog::RenameBeside(dir_ / ".pokunari-save-ab12cd", original, &kept)) << textlog::LastError().message();
  EXPECT_NE(kept.find(" 3)"), std::string::npos) << kept;
  EXPECT_EQ(ReadFile(kept), "old log");
  for (const std::string& name : taken) EXPECT_EQ(ReadFile(name), "another");
  // A folder that cannot be written: left where it is, and said so.
  if (geteuid() != 0) {
    WriteFile(dir_ / ".pokunari-save-cd34ef", "old log");
    chmod(dir_.path().c_str(), 0555);
    std::error_code why;
    EXPECT_EQ(textlog::PutAside(dir_ / ".pokunari-save-cd34ef", original, &kept, &why), textlog::AsideResult::kLeft);
    chmod(dir_.path().c_str(), 0755);
    EXPECT_EQ(kept, dir_ / ".pokunari-save-cd34ef");
    EXPECT_EQ(ReadFile(kept), "old log");
  }
}

// A .trashinfo whose file never came (its writer killed between the two
// steps) is cleared by the next trashing into that trash, once it is old
// enough not to be another program's trashing under way.
TEST_F(TrashTest, AnInfoWhoseFileNeverCameIsCleared) {
  MakeFolder(data_);
  MakeFolder(trash_);
  MakeFolder(trash_ + "/info");
  MakeFolder(trash_ + "/files");
  WriteFile(trash_ + "/info/old.txt.trashinfo", "[Trash Info]\nPath=/x/old.txt\nDeletionDate=2026-01-01T00:00:00\n");
  WriteFile(trash_ + "/info/young.txt.trashinfo", "[Trash Info]\nPath=/x/young.txt\nDeletionDate=2026-01-01T00:00:00\n");
  WriteFile(trash_ + "/info/whole.txt.trashinfo", "[Trash Info]\nPath=/x/whole.txt\nDeletionDate=2026-01-01T00:00:00\n");
  WriteFile(trash_ + "/files/whole.txt", "whole");
  const struct timespec long_ago[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  for (const char* name : {"old.txt", "whole.txt"}) {
    ASSERT_EQ(utimensat(AT_FDCWD, (trash_ + "/info/" + name + ".trashinfo").c_str(), long_ago, 0), 0);
  }
  ASSERT_EQ(utimensat(AT_FDCWD, (trash_ + "/info/young.txt.trashinfo").c_str(), nullptr, 0), 0);  // now
  WriteFile(dir_ / ".pokunari-save-ab12cd", "old log");
  ASSERT_EQ(MoveToTrash(dir_ / ".pokunari-save-ab12cd", dir_ / "mjscore.txt"), TrashResult::kTrashed);
  EXPECT_EQ(ListFolder(trash_ + "/info"), (Names{"mjscore.txt.trashinfo", "whole.txt.trashinfo", "young.txt.trashinfo"}));
  EXPECT_EQ(ListFolder(trash_ + "/files"), (Names{"mjscore.txt", "whole.txt"}));
}

#else  // the Recycle Bin of Windows

// Under Wine the Recycle Bin is the desktop's trash, in the user's own
// trash folder (as a Windows path): where the test finds what went in.
std::string WineTrash() {
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return {};
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string trash = data && *data ? std::string(data) + "/Trash" : home ? std::string(home) + "/.local/share/Trash" : "";
  return trash.empty() ? "" : "Z:" + trash;
}

TEST(Trash, GoesToTheRecycleBinFromANameBesideTheNewFile) {
  // Restored, it comes back beside the new file under the name it was
  // deleted from, which says what it is; one taken that second gets a
  // number.
  TempDir dir;
  const std::string file = dir / ".pokunari-save-ab12cd", original = dir / "東風荘.txt";
  WriteFile(file, "old log");
  WriteFile(original, "new log");
  Names taken;
  for (int second = 0; second < 3; ++second) {
    const std::tm t = textlog::LocalTime(std::time(nullptr) + second);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H%M%S", &t);
    taken.push_back(std::string("東風荘 (pokunari ") + stamp + ").txt");
    WriteFile(dir / taken.back(), "another");
  }

  ASSERT_EQ(MoveToTrash(file, original), TrashResult::kTrashed) << textlog::LastError().message();
  Names left = taken;
  left.push_back("東風荘.txt");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(ListFolder(dir.path()), left);
  EXPECT_EQ(ReadFile(original), "new log");

  const std::string trash = WineTrash();
  if (trash.empty()) return;  // a real Windows: the test does not look into its Recycle Bin
  std::string trashed;
  for (const std::string& name : ListFolder(trash + "/files")) {
    const std::string_view end = " 2).txt";
    if (name.rfind("東風荘 (pokunari ", 0) == 0 && name.size() > end.size() && name.substr(name.size() - end.size()) == end) {
      trashed = name;
    }
  }
  ASSERT_FALSE(trashed.empty()) << "not in " << trash;
  EXPECT_EQ(ReadFile(trash + "/files/" + trashed), "old log");
  std::remove((trash + "/files/" + trashed).c_str());
  std::remove((trash + "/info/" + trashed + ".trashinfo").c_str());
}

// A log whose Recycle Bin name would pass MAX_PATH (the dated name adds 29
// characters) still reaches the Recycle Bin, by its folder's short spelling.
TEST(Trash, ALongPathStillReachesTheRecycleBin) {
  TempDir dir;
  std::string folder = dir.path();
  while (folder.size() < 225) {
    folder += "\\" + std::string(40, 'f');
    ASSERT_TRUE(CreateDirectoryW(textlog::FileApiPath(folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  const std::string original = folder + "\\mjscore.txt", file = folder + "\\.pokunari-save-ab12cd";
  ASSERT_GE(original.size(), 231u);
  for (const std::string& path : {file, original}) {
    const HANDLE h = CreateFileW(textlog::FileApiPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    ::WriteFile(h, path == file ? "old log" : "new log", 7, &written, nullptr);
    CloseHandle(h);
  }
  std::string kept;
  std::error_code why;
  EXPECT_EQ(textlog::PutAside(file, original, &kept, &why), textlog::AsideResult::kTrashed) << why.message() << " " << kept;
  EXPECT_EQ(GetFileAttributesW(textlog::FileApiPath(file).c_str()), INVALID_FILE_ATTRIBUTES);
  const std::string trash = WineTrash();
  if (trash.empty()) return;  // a real Windows: the test does not look into its Recycle Bin
  bool found = false;
  for (const std::string& name : ListFolder(trash + "/files")) {
    if (name.rfind("mjscore (pokunari ", 0) == 0 && ReadFile(trash + "/files/" + name) == "old log") {
      found = true;
      std::remove((trash + "/files/" + name).c_str());
      std::remove((trash + "/info/" + name + ".trashinfo").c_str());
    }
  }
  EXPECT_TRUE(found) << "not in " << trash;
}

TEST(Trash, AFileThatIsGoneFails) {
  TempDir dir;
  EXPECT_EQ(MoveToTrash(dir / ".pokunari-save-gone", dir / "mjscore.txt"), TrashResult::kFailed);
  EXPECT_EQ(ListFolder(dir.path()), Names{});
}

#endif  // _WIN32

}  // namespace
