// Operations whose output replaces a log they read (a handle-name
// replacement, or a merge into one of its own logs) while the mahjong client
// may append a game to that log: the log is replaced only while it is still
// exactly as it was read; otherwise the operation fails, naming it, and the
// log keeps every byte, the client's new game included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif
#include <chrono>
#include <thread>
#include <filesystem>
#include <functional>

#include "bench/loggen.h"
#include "files/atomic_file.h"
#include "files/failure.h"
#include "files/in_place_guard.h"
#include "files/progress.h"
#include "files/text_window.h"
#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/sort.h"
#include "tests/test_support.h"
#include "textlog/date_time.h"

namespace {

using testing_support::ActingProgress;
using testing_support::ListFolder;
using testing_support::ReadFile;
using testing_support::RecordingSink;
using testing_support::TempDir;
using testing_support::WriteFile;
using Names = std::vector<std::string>;

using Step = textlog::AtomicFile::ReplaceStep;

// Runs `hook` between the read and the rename of every save while it lives
// (and right after the rename).
class AroundRename {
 public:
  explicit AroundRename(std::function<void(Step)> hook) { textlog::AtomicFile::SetReplaceHookForTesting(std::move(hook)); }
  ~AroundRename() { textlog::AtomicFile::SetReplaceHookForTesting(nullptr); }
};

void Append(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

TEST(InPlace, ALogChangedMeanwhileIsNotReplaced) {
  const std::string kGame = "===== client's new game\r\n";
  enum class Client { kAppends, kPutsANewFileInPlace, kDoesNothing };
  struct Case {
    const char* what;
    std::function<void(RecordingSink&, const TempDir&)> run;
    const char* output;  // "a.txt" or "b.txt" are the logs
    Client client;
    bool refused;
  };
  using pokunari::MergeScoreLogs;
  using pokunari::ReplaceHandleName;
  const Case cases[] = {
      {"replacement in place, a game appended",
       [](RecordingSink& s, const TempDir& d) { ReplaceHandleName("a", "b", d / "a.txt", d / "a.txt", s); }, "a.txt",
       Client::kAppends, true},
      {"replacement in place, the log replaced by a copy",
       [](RecordingSink& s, const TempDir& d) { ReplaceHandleName("a", "b", d / "a.txt", d / "a.txt", s); }, "a.txt",
       Client::kPutsANewFileInPlace, true},
      {"merge into its first log", [](RecordingSink& s, const TempDir& d) { MergeScoreLogs(d / "a.txt", d / "b.txt", d / "a.txt", s); },
       "a.txt", Client::kAppends, true},
      {"merge into its second log", [](RecordingSink& s, const TempDir& d) { MergeScoreLogs(d / "b.txt", d / "a.txt", d / "a.txt", s); },
       "a.txt", Client::kAppends, true},
      {"merge of a log with itself, in place",
       [](RecordingSink& s, const TempDir& d) { MergeScoreLogs(d / "a.txt", d / "a.txt", d / "a.txt", s); }, "a.txt",
       Client::kAppends, true},
      {"sort in place, a game appended",
       [](RecordingSink& s, const TempDir& d) { pokunari::RunSort({d / "a.txt", d / "a.txt"}, s); }, "a.txt",
       Client::kAppends, true},
      {"sort in place, the log replaced by a copy",
       [](RecordingSink& s, const TempDir& d) { pokunari::RunSort({d / "a.txt", d / "a.txt"}, s); }, "a.txt",
       Client::kPutsANewFileInPlace, true},
      {"sort in place, nothing changed",
       [](RecordingSink& s, const TempDir& d) { pokunari::RunSort({d / "a.txt", d / "a.txt"}, s); }, "a.txt",
       Client::kDoesNothing, false},
      {"sort into another file",
       [](RecordingSink& s, const TempDir& d) { pokunari::RunSort({d / "a.txt", d / "out.txt"}, s); }, "out.txt",
       Client::kAppends, false},
      {"replacement in place, nothing changed",
       [](RecordingSink& s, const TempDir& d) { ReplaceHandleName("a", "b", d / "a.txt", d / "a.txt", s); }, "a.txt",
       Client::kDoesNothing, false},
      {"replacement into another file",
       [](RecordingSink& s, const TempDir& d) { ReplaceHandleName("a", "b", d / "a.txt", d / "out.txt", s); }, "out.txt",
       Client::kAppends, false},
      {"merge into another file", [](RecordingSink& s, const TempDir& d) { MergeScoreLogs(d / "a.txt", d / "b.txt", d / "out.txt", s); },
       "out.txt", Client::kAppends, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string log = loggen::GeneratedLog(40);
    WriteFile(dir / "a.txt", log);
    WriteFile(dir / "b.txt", loggen::GeneratedLog(30, 2));
    WriteFile(dir / "out.txt", "earlier\r\n");
    AroundRename client([&](Step step) {
      if (step != Step::kBeforeCheck) return;
      if (c.client == Client::kAppends) Append(dir / "a.txt", kGame);
      if (c.client == Client::kPutsANewFileInPlace) {
        WriteFile(dir / "copy.txt", log);
        std::filesystem::rename(std::filesystem::u8path(dir / "copy.txt"), std::filesystem::u8path(dir / "a.txt"));
      }
    });
    RecordingSink sink;
    std::string failure;
    try {
      c.run(sink, dir);
    } catch (const textlog::Failure& f) {
      failure = f.message();
    }
    const std::string wanted_log = c.client == Client::kAppends ? log + kGame : log;
    if (c.refused) {
      EXPECT_EQ(failure, "ファイル " + (dir / c.output) + " が処理中に書き換えられました。もう一度実行してください") << c.what;
      EXPECT_TRUE(sink.shown.empty() || sink.shown.back() != "ソート終了") << c.what;
      EXPECT_TRUE(ReadFile(dir / "a.txt") == wanted_log) << c.what;
    } else {
      EXPECT_EQ(failure, "") << c.what;
      if (std::string(c.output) != "a.txt") {
        EXPECT_TRUE(ReadFile(dir / "a.txt") == wanted_log) << c.what;
      }
      EXPECT_NE(ReadFile(dir / c.output), "earlier\r\n") << c.what;
    }
    EXPECT_EQ(ListFolder(dir.path()), (Names{"a.txt", "b.txt", "out.txt"})) << c.what;
  }
}

// Between the last look at the log and the swap, another program acts on it.
// What comes out of the swap is checked: the log read, with bytes appended
// at most (they are carried over to the new log), or the save is undone and
// fails; no game, no change is lost, and a success means the change is in.
TEST(InPlace, WhatComesOutOfTheSwapIsChecked) {
  const std::string kGame = "===== client's new game\r\n";
  enum class Client { kAppends, kRenamesACopyOver, kRewritesLonger, kRewritesShorter, kRewritesAByteAndAppends };
  struct Case {
    const char* what;
    Client client;
    bool refused;
  };
  const Case cases[] = {
      {"a game appended", Client::kAppends, false},
      {"truncated and written again with a game more", Client::kRewritesLonger, false},
      {"a copy with a game more renamed over it", Client::kRenamesACopyOver, true},
      {"truncated and written again shorter", Client::kRewritesShorter, true},
      // Far from the end: every byte read is checked, not only the last ones.
      {"a byte near the start rewritten, a game appended", Client::kRewritesAByteAndAppends, true},
  };
  struct Job {
    const char* what;
    std::function<void(RecordingSink&, const TempDir&)> run;
  };
  const Job jobs[] = {
      {"rename", [](RecordingSink& s, const TempDir& d) { pokunari::ReplaceHandleName("a", "b", d / "a.txt", d / "a.txt", s); }},
      {"merge", [](RecordingSink& s, const TempDir& d) { pokunari::MergeScoreLogs(d / "b.txt", d / "a.txt", d / "a.txt", s); }},
  };
  const std::string log = loggen::GeneratedLog(40);
  for (const Job& job : jobs) {
    // What the job makes of the log when nobody acts.
    TempDir quiet;
    WriteFile(quiet / "a.txt", log);
    WriteFile(quiet / "b.txt", loggen::GeneratedLog(30, 2));
    RecordingSink ignored;
    job.run(ignored, quiet);
    const std::string done = ReadFile(quiet / "a.txt");
    for (const Case& c : cases) {
      TempDir dir;
      WriteFile(dir / "a.txt", log);
      WriteFile(dir / "b.txt", loggen::GeneratedLog(30, 2));
      std::string client_left;  // the log as the client leaves it
      bool acted = false;
      AroundRename client([&](Step step) {
        if (step != Step::kBeforeRename || acted) return;
        acted = true;
        switch (c.client) {
          case Client::kAppends:
            Append(dir / "a.txt", kGame);
            break;
          case Client::kRewritesLonger:
            WriteFile(dir / "a.txt", log + kGame);
            break;
          case Client::kRewritesShorter:
            WriteFile(dir / "a.txt", log.substr(0, log.size() / 2));
            break;
          case Client::kRewritesAByteAndAppends: {
            std::FILE* file = std::fopen((dir / "a.txt").c_str(), "r+b");
            ASSERT_NE(file, nullptr);
            std::fseek(file, 100, SEEK_SET);
            std::fputc(log[100] == 'x' ? 'y' : 'x', file);
            std::fclose(file);
            Append(dir / "a.txt", kGame);
            break;
          }
          case Client::kRenamesACopyOver:
            WriteFile(dir / "copy.txt", log + kGame);
            std::filesystem::rename(std::filesystem::u8path(dir / "copy.txt"), std::filesystem::u8path(dir / "a.txt"));
            break;
        }
        client_left = ReadFile(dir / "a.txt");
      });
      RecordingSink sink;
      std::string failure;
      try {
        job.run(sink, dir);
      } catch (const textlog::Failure& f) {
        failure = f.message();
      }
      const std::string what = std::string(job.what) + ", " + c.what;
      ASSERT_TRUE(acted) << what;
      if (c.refused) {
        EXPECT_EQ(failure, "ファイル " + (dir / "a.txt") + " が処理中に書き換えられました。もう一度実行してください") << what;
        EXPECT_TRUE(ReadFile(dir / "a.txt") == client_left) << what;
      } else {
        EXPECT_EQ(failure, "") << what;
        EXPECT_TRUE(ReadFile(dir / "a.txt") == done + kGame) << what;
      }
      EXPECT_EQ(ListFolder(dir.path()), (Names{"a.txt", "b.txt"})) << what;
    }
  }
}

// A log whose text ends at a NUL byte before its end (as a crash may leave
// it) is not rewritten in place: the bytes after the NUL would be lost. Read
// into another file, its text ends there, as always.
TEST(InPlace, ALogWithANulInsideIsNotRewrittenInPlace) {
  const std::string text = loggen::GeneratedLog(20);
  const std::string log = text + std::string(1, '\0') + loggen::GeneratedLog(10, 2);
  for (const bool in_place : {true, false}) {
    for (const bool merge : {false, true}) {
      TempDir dir;
      WriteFile(dir / "a.txt", log);
      WriteFile(dir / "b.txt", "");
      const std::string out = in_place ? "a.txt" : "out.txt";
      RecordingSink sink;
      std::string failure;
      try {
        if (merge) {
          pokunari::MergeScoreLogs(dir / "b.txt", dir / "a.txt", dir / out, sink);
        } else {
          pokunari::ReplaceHandleName("a", "b", dir / "a.txt", dir / out, sink);
        }
      } catch (const textlog::Failure& f) {
        failure = f.message();
      }
      const std::string what = std::string(merge ? "merge" : "rename") + (in_place ? " in place" : " into another file");
      EXPECT_TRUE(ReadFile(dir / "a.txt") == log) << what;
      if (in_place) {
        EXPECT_EQ(failure, "ファイル " + (dir / "a.txt") + " の途中に NUL 文字があるので置き換えません") << what;
        EXPECT_EQ(ListFolder(dir.path()), (Names{"a.txt", "b.txt"})) << what;
      } else {
        EXPECT_EQ(failure, "") << what;
        EXPECT_LT(ReadFile(dir / out).size(), text.size() + 100) << what;
      }
    }
  }
}

// A file that a killed save left beside its target (an old log that came
// out of its swap, or a finished new one) is cleared away by the next save
// into that folder; one that a process still holds (however long it has
// waited, whatever its id), or of another machine (a shared folder), stays.
TEST(InPlace, LeftoversOfAKilledSaveAreClearedAway) {
  TempDir dir;
  const std::string target = dir / "a.txt";
  WriteFile(target, loggen::GeneratedLog(10));
  const auto name_of = [](const std::string& path) { return path.substr(textlog::FolderPart(path).size()); };
  // A new file never put in place: its name holds its own identity.
  WriteFile(dir / "new", "new log\r\n");
  textlog::FileStamp stamp;
  ASSERT_EQ(textlog::KindOf(dir / "new", &stamp), textlog::FileKind::kRegular);
  const std::string unfinished = name_of(textlog::SaveFileName(target, stamp.index));
  std::filesystem::rename(std::filesystem::u8path(dir / "new"), std::filesystem::u8path(dir / unfinished));
  const std::string old_log = name_of(textlog::SaveFileName(target, stamp.index + 1));
  const std::string held = name_of(textlog::SaveFileName(target, 12345));
  const std::string elsewhere = std::string(textlog::kTempPrefix) + textlog::TagOfName("another machine") + "-3039-0123456789ab-a.txt";
  const std::string other = ".pokunari-saved-by-hand";
  for (const std::string& name : {old_log, held, elsewhere, other}) WriteFile(dir / name, "old log\r\n");
  int hold = -1;
  bool taken = false;
  ASSERT_TRUE(textlog::HoldFile(dir / held, -1, false, &hold, &taken) && taken);
  RecordingSink sink;
  pokunari::ReplaceHandleName("a", "b", target, target, sink);
  textlog::UniqueFd(hold).Reset();
  Names left = {held, elsewhere, other, "a.txt"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(ListFolder(dir.path()), left);
}

// A log replaced through another spelling of its name keeps its own name
// (where names ignore case, as on Windows; elsewhere it is another file).
TEST(InPlace, ALogKeepsItsOwnNameWhateverSpellingReplacesIt) {
  TempDir dir;
  WriteFile(dir / "case.txt", "");
  const bool ignores_case = testing_support::Exists(dir / "CASE.TXT");
  std::filesystem::remove(std::filesystem::u8path(dir / "case.txt"));
  WriteFile(dir / "mj.txt", loggen::GeneratedLog(10));
  RecordingSink sink;
  pokunari::ReplaceHandleName("a", "b", dir / "mj.txt", dir / "MJ.TXT", sink);
  EXPECT_EQ(ListFolder(dir.path()), ignores_case ? Names{"mj.txt"} : (Names{"MJ.TXT", "mj.txt"}));
}

// The log changes while it is being read: appended to (what was read then
// may or may not hold the new game), or rewritten shorter by a program that
// truncates and writes it anew. Either way it is not replaced.
TEST(InPlace, ALogChangedWhileItIsReadIsNotReplaced) {
  const std::string kGame = "===== client's new game\r\n";
  const std::string log = loggen::GeneratedLog(400);  // many chunks of 4 KiB
  struct Case {
    const char* what;
    bool rewrites;
  } cases[] = {{"appended", false}, {"rewritten shorter", true}};
  textlog::TextWindow::SetChunkForTesting(4096);
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "a.txt", log);
    const std::string rewritten = log.substr(0, 10000);
    ActingProgress client(5, [&] {
      if (c.rewrites) {
        WriteFile(dir / "a.txt", rewritten);  // truncated and written again, in place
      } else {
        Append(dir / "a.txt", kGame);
      }
    });
    RecordingSink sink;
    std::string failure;
    try {
      pokunari::ReplaceHandleName("a", "b", dir / "a.txt", dir / "a.txt", sink, &client);
    } catch (const textlog::Failure& f) {
      failure = f.message();
    }
    EXPECT_EQ(failure, "ファイル " + (dir / "a.txt") + " が処理中に書き換えられました。もう一度実行してください") << c.what;
    EXPECT_TRUE(ReadFile(dir / "a.txt") == (c.rewrites ? rewritten : log + kGame)) << c.what;
    EXPECT_EQ(ListFolder(dir.path()), Names{"a.txt"}) << c.what;
  }
  textlog::TextWindow::SetChunkForTesting(0);
}

// A client writing a game while a log is read leaves its header half
// written at the end for a moment, which reads as no date at all: the
// operation says the log changed, not that its date is wrong.
TEST(InPlace, AHalfWrittenGameReadsAsAChangedLog) {
  const std::string half = testing_support::Sj("===== 東風戦：ランキン");
  struct Case {
    const char* what;
    std::function<void(RecordingSink&, const TempDir&, pokunari::Progress*)> run;
  };
  const Case cases[] = {
      {"merge", [](RecordingSink& s, const TempDir& d, pokunari::Progress* p) {
         pokunari::MergeScoreLogs(d / "a.txt", d / "b.txt", d / "out.txt", s, p);
       }},
      {"conditional split", [](RecordingSink& s, const TempDir& d, pokunari::Progress* p) {
         pokunari::RunConditionalSplit(testing_support::EveryGame(d / "a.txt", d / "out.txt"), s, p);
       }},
      {"order check", [](RecordingSink& s, const TempDir& d, pokunari::Progress* p) { pokunari::CheckOrder(d / "a.txt", s, p); }},
  };
  textlog::TextWindow::SetChunkForTesting(4096);
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "a.txt", loggen::GeneratedLog(100));
    // The merge's other log ends later, so that every header of the first is read.
    WriteFile(dir / "b.txt", testing_support::Sj(loggen::HeaderLine(0, 1, textlog::ParseDateTime("2099/01/01 00:00:00"))) + "\r\n");
    ActingProgress client(3, [&] { Append(dir / "a.txt", half); });
    RecordingSink sink;
    std::string failure;
    try {
      c.run(sink, dir, &client);
    } catch (const textlog::Failure& f) {
      failure = f.message();
    }
    EXPECT_EQ(failure, "ファイル " + (dir / "a.txt") + " が処理中に書き換えられました。もう一度実行してください") << c.what;
  }
  textlog::TextWindow::SetChunkForTesting(0);
}

#ifndef _WIN32  // on Windows a file another program holds open is not replaced at all
// A client that keeps the log open for writing would go on writing into the
// replaced file, where its games are lost: the log is not replaced while it
// does (this process stands in for it).
TEST(InPlace, ALogHeldOpenForWritingIsNotReplaced) {
  TempDir dir;
  const std::string log = loggen::GeneratedLog(40);
  WriteFile(dir / "a.txt", log);
  std::FILE* client = std::fopen((dir / "a.txt").c_str(), "ab");
  ASSERT_NE(client, nullptr);
  RecordingSink sink;
  std::string failure;
  try {
    pokunari::MergeScoreLogs(dir / "a.txt", dir / "a.txt", dir / "a.txt", sink);
  } catch (const textlog::Failure& f) {
    failure = f.message();
  }
  EXPECT_EQ(failure, "ファイル " + (dir / "a.txt") +
                         " を他のプログラムが書き込み用に開いています。東風荘などを閉じてからもう一度実行してください");
  std::fclose(client);
  EXPECT_TRUE(ReadFile(dir / "a.txt") == log);
  EXPECT_EQ(ListFolder(dir.path()), Names{"a.txt"});
  // Open for reading only, or closed: replaced.
  client = std::fopen((dir / "a.txt").c_str(), "rb");
  pokunari::ReplaceHandleName("a", "b", dir / "a.txt", dir / "a.txt", sink);
  std::fclose(client);
  EXPECT_EQ(sink.shown.back(), "HN 置換終了");
}

// The client opened the log just before the rename (after the tests) and
// writes its game just after: the game reaches the new log all the same.
TEST(InPlace, AGameWrittenDuringTheRenameIsCarriedOver) {
  // The game written at once, or half of it at once and the rest a while
  // later (a client slow to finish its write).
  for (const int later_ms : {0, 60}) {
    TempDir dir;
    const std::string log = loggen::GeneratedLog(40);
    WriteFile(dir / "a.txt", log);
    const std::string kGame = "===== client's new game\r\n  a line of it\r\n";
    int client = -1;
    std::thread finishing;
    AroundRename around([&](Step step) {
      if (step == Step::kBeforeRename) client = open((dir / "a.txt").c_str(), O_WRONLY | O_APPEND);
      if (step == Step::kAfterRename && client >= 0) {
        const std::size_t half = later_ms > 0 ? kGame.size() / 2 : kGame.size();
        ASSERT_EQ(write(client, kGame.data(), half), static_cast<ssize_t>(half));
        finishing = std::thread([&, half, fd = client] {
          std::this_thread::sleep_for(std::chrono::milliseconds(later_ms));
          if (half < kGame.size()) [[maybe_unused]] ssize_t n = write(fd, kGame.data() + half, kGame.size() - half);
          close(fd);
        });
        client = -1;
      }
    });
    RecordingSink sink;
    pokunari::ReplaceHandleName("a", "b", dir / "a.txt", dir / "a.txt", sink);
    finishing.join();
    EXPECT_EQ(sink.shown, Names{"HN 置換終了"});
    const std::string now = ReadFile(dir / "a.txt");
    EXPECT_EQ(now.size(), log.size() + kGame.size()) << later_ms;
    EXPECT_EQ(now.substr(now.size() - kGame.size()), kGame) << later_ms;
    EXPECT_EQ(ListFolder(dir.path()), Names{"a.txt"});
  }
}

// A program that opened the log just before the swap and keeps it open
// past the wait after it: the log goes back, with all it wrote, and the
// operation says the log is held open.
TEST(InPlace, AWriterThatNeverLetsGoGetsTheLogBack) {
  TempDir dir;
  const std::string log = loggen::GeneratedLog(40);
  WriteFile(dir / "a.txt", log);
  const std::string kGame = "===== client's new game\r\n";
  int client = -1;
  AroundRename around([&](Step step) {
    if (step == Step::kBeforeRename && client < 0) client = open((dir / "a.txt").c_str(), O_WRONLY | O_APPEND);
    if (step == Step::kAfterRename && client >= 0) {
      ASSERT_EQ(write(client, kGame.data(), kGame.size()), static_cast<ssize_t>(kGame.size()));
    }
  });
  RecordingSink sink;
  std::string failure;
  const auto start = std::chrono::steady_clock::now();
  try {
    pokunari::ReplaceHandleName("a", "b", dir / "a.txt", dir / "a.txt", sink);
  } catch (const textlog::Failure& f) {
    failure = f.message();
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  close(client);
  EXPECT_EQ(failure, "ファイル " + (dir / "a.txt") +
                         " を他のプログラムが書き込み用に開いています。東風荘などを閉じてからもう一度実行してください");
  EXPECT_TRUE(ReadFile(dir / "a.txt") == log + kGame);
  EXPECT_EQ(ListFolder(dir.path()), Names{"a.txt"});
  EXPECT_LT(waited, std::chrono::milliseconds(textlog::kCarryWaitMs + 3000));
}

// A program that opened the log just before the swap keeps writing to it
// past the wait after it, while another one appends to the new log by name:
// the log cannot go back. Every byte the first one writes reaches the log,
// the last ones by the next save into the folder, before anything else.
TEST(InPlace, ALateWritersBytesReachTheLog) {
  TempDir dir;
  const std::string log = loggen::GeneratedLog(40);
  WriteFile(dir / "a.txt", log);
  const std::string kFirst = "===== the late writer's first game\r\n";
  const std::string kByName = "===== a game appended by name\r\n";
  const std::string kLast = "===== the late writer's last game\r\n";
  int client = -1;
  AroundRename around([&](Step step) {
    if (step == Step::kBeforeRename && client < 0) client = open((dir / "a.txt").c_str(), O_WRONLY | O_APPEND);
    if (step == Step::kAfterRename && client >= 0) {
      ASSERT_EQ(write(client, kFirst.data(), kFirst.size()), static_cast<ssize_t>(kFirst.size()));
      Append(dir / "a.txt", kByName);
    }
  });
  RecordingSink sink;
  std::string failure;
  try {
    pokunari::ReplaceHandleName("a", "b", dir / "a.txt", dir / "a.txt", sink);
  } catch (const textlog::Failure& f) {
    failure = f.message();
  }
  ASSERT_EQ(write(client, kLast.data(), kLast.size()), static_cast<ssize_t>(kLast.size()));
  close(client);
  textlog::AtomicFile::SetReplaceHookForTesting(nullptr);
  // The next save into the folder.
  pokunari::ReplaceHandleName("a", "b", dir / "a.txt", dir / "out.txt", sink);
  const std::string now = ReadFile(dir / "a.txt");
  for (const std::string& game : {kFirst, kByName, kLast}) {
    std::size_t count = 0;
    for (std::size_t at = now.find(game); at != std::string::npos; at = now.find(game, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << game << failure;
  }
  EXPECT_EQ(ListFolder(dir.path()), (Names{"a.txt", "out.txt"}));
}

// Every log an operation reads is waited for while a program holds it open
// for writing, not only the one it replaces: a merge into the first log
// does not take half a game the client is still writing to the second.
TEST(InPlace, ALogBeingWrittenIsWaitedForBeforeItIsRead) {
  TempDir dir;
  WriteFile(dir / "a.txt", loggen::GeneratedLog(20));
  const std::string game = testing_support::Sj("===== 東風戦：ランキング卓 9卓 開始 2099/02/01 00:00 =====\r\n  [1] client\r\n");
  const std::size_t half = game.size() - 6;
  WriteFile(dir / "b.txt", loggen::GeneratedLog(20, 2) + game.substr(0, half));
  const int client = open((dir / "b.txt").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(client, 0);
  std::thread finishing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    [[maybe_unused]] ssize_t n = write(client, game.data() + half, game.size() - half);
    close(client);
  });
  RecordingSink sink;
  std::string failure;
  try {
    pokunari::MergeScoreLogs(dir / "a.txt", dir / "b.txt", dir / "a.txt", sink);
  } catch (const textlog::Failure& f) {
    failure = f.message();
  }
  finishing.join();
  EXPECT_EQ(failure, "");
  const std::string now = ReadFile(dir / "a.txt");
  EXPECT_NE(now.find(game), std::string::npos);
}
#endif


// A client that closes the log in the middle of a line and later writes the
// rest: a save in place in between writes the unfinished last line back
// unfinished, so that the rest completes it, wherever the cut is.
TEST(InPlace, AnUnfinishedLastLineStaysUnfinished) {
  const std::string game = "===== the client's game, written in two opens\r\n  play 100\r\n";
  struct Job {
    const char* what;
    std::function<void(RecordingSink&, const TempDir&)> run;
  };
  const Job jobs[] = {
      {"rename", [](RecordingSink& s, const TempDir& d) { pokunari::ReplaceHandleName("a", "b", d / "a.txt", d / "a.txt", s); }},
      {"merge", [](RecordingSink& s, const TempDir& d) { pokunari::MergeScoreLogs(d / "a.txt", d / "b.txt", d / "a.txt", s); }},
  };
  const std::string log = loggen::GeneratedLog(20);
  for (const Job& job : jobs) {
    TempDir quiet;
    WriteFile(quiet / "a.txt", log);
    WriteFile(quiet / "b.txt", "");
    RecordingSink ignored;
    job.run(ignored, quiet);
    const std::string done = ReadFile(quiet / "a.txt");
    // Cut in the header, in a line of play, between the CR and the LF.
    for (const std::size_t cut : {std::size_t{8}, game.size() - 6, game.size() - 1}) {
      TempDir dir;
      WriteFile(dir / "a.txt", log + game.substr(0, cut));
      WriteFile(dir / "b.txt", "");
      RecordingSink sink;
      job.run(sink, dir);
      Append(dir / "a.txt", game.substr(cut));
      const std::string what = std::string(job.what) + ", cut at " + std::to_string(cut);
      EXPECT_TRUE(ReadFile(dir / "a.txt") == done + game) << what;
    }
  }
}

}  // namespace
