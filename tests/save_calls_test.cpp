// Every system call of a save made to fail in turn, as SQLite's test VFS
// does: the calls go through a SaveCalls that fails call N (and, for the
// client, one that acts right before call N), and each N of four saves is
// run: a rename in place and a merge in place while the client appends a
// game at the swap, a conditional split over an existing file, a split by
// count over existing pieces. Whatever N:
//  - a success means the log is the result with every appended game after
//    it, and the file replaced is in the trash;
//  - a failure means the log is as the client left it, and the failure
//    carries the system's reason of the call that failed;
//  - no file is left beside the logs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/loggen.h"
#include "files/atomic_file.h"
#include "files/failure.h"
#include "files/files.h"
#include "files/in_place_guard.h"
#include "files/save_calls.h"
#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/split_by_count.h"
#include "tests/test_support.h"

namespace {

using testing_support::Exists;
using testing_support::ListFolder;
using testing_support::ReadFile;
using testing_support::RecordingSink;
using testing_support::TempDir;
using testing_support::WriteFile;
using textlog::FileStamp;
using textlog::SwapVerdict;
using Names = std::vector<std::string>;

// The calls of the file system, but call `fail_at` (1, 2, ...) fails with
// `kInjected` without being made, and `act` runs right before call
// `act_at` (or before the first call named `act_before`).
class FaultyCalls final : public textlog::SaveCalls {
 public:
  static inline const std::error_code kInjected = std::make_error_code(std::errc::io_error);

  explicit FaultyCalls(textlog::SaveCalls& real) : real_(real) {}

  int fail_at = 0;
  bool fail_kind = false;  // every later call of the same name fails too
  int act_at = 0;
  std::string act_before;
  std::function<void()> act;
  std::vector<std::string> made;  // the calls, in order
  std::string failed;             // the call that was failed
  bool refuse_copies = false;     // CopyRange answers as across file systems

  std::error_code OpenToRead(const std::string& path, int* fd, std::uint64_t* size) override {
    return Next("OpenToRead") ? kInjected : real_.OpenToRead(path, fd, size);
  }
  std::error_code Read(int fd, char* data, std::size_t size, long long* n) override {
    return Next("Read") ? kInjected : real_.Read(fd, data, size, n);
  }
  std::error_code CreateTemp(const std::string& target, int* fd, std::string* temp) override {
    return Next("CreateTemp") ? kInjected : real_.CreateTemp(target, fd, temp);
  }
  std::error_code Write(int fd, const char* data, std::size_t size) override {
    return Next("Write") ? kInjected : real_.Write(fd, data, size);
  }
  std::error_code Flush(int fd, const std::function<bool()>& go_on, bool* stopped) override {
    return Next("Flush") ? kInjected : real_.Flush(fd, go_on, stopped);
  }
  std::error_code Stamp(int fd, FileStamp* stamp) override {
    return Next("Stamp") ? kInjected : real_.Stamp(fd, stamp);
  }
  std::error_code LinkAsNew(int fd, const std::string& temp, const std::string& target) override {
    return Next("LinkAsNew") ? kInjected : real_.LinkAsNew(fd, temp, target);
  }
  std::error_code NameTemp(int fd, const std::string& target, std::string* temp) override {
    return Next("NameTemp") ? kInjected : real_.NameTemp(fd, target, temp);
  }
  std::error_code Close(int fd) override {
    // A failed close closes the descriptor all the same, as close(2) does.
    if (Next("Close")) {
      real_.Close(fd);
      return kInjected;
    }
    return real_.Close(fd);
  }
  std::error_code Lock(const std::string& target, std::intptr_t* lock, bool* taken) override {
    if (Next("Lock")) {
      *lock = -1;
      return kInjected;
    }
    return real_.Lock(target, lock, taken);
  }
  void Unlock(std::intptr_t lock) override { real_.Unlock(lock); }
  std::error_code HeldOpenForWriting(const std::string& path, bool* held) override {
    return Next("HeldOpenForWriting") ? kInjected : real_.HeldOpenForWriting(path, held);
  }
  std::error_code StampOfPath(const std::string& path, FileStamp* stamp) override {
    return Next("StampOfPath") ? kInjected : real_.StampOfPath(path, stamp);
  }
  std::error_code Swap(const std::string& temp, const std::string& target, bool may_create, std::string* out,
                       textlog::SwapResult* result) override {
    if (Next("Swap")) {
      *result = textlog::SwapResult::kFailed;
      return kInjected;
    }
    return real_.Swap(temp, target, may_create, out, result);
  }
  std::error_code Replace(const std::string& temp, const std::string& target, textlog::ReplaceResult* result) override {
    if (Next("Replace")) {
      *result = textlog::ReplaceResult::kFailed;
      return kInjected;
    }
    return real_.Replace(temp, target, result);
  }
  std::error_code OpenExisting(const std::string& path, bool append, int* fd) override {
    return Next("OpenExisting") ? kInjected : real_.OpenExisting(path, append, fd);
  }
  std::error_code ReadAt(int fd, std::uint64_t offset, char* data, std::size_t size, std::size_t* n) override {
    return Next("ReadAt") ? kInjected : real_.ReadAt(fd, offset, data, size, n);
  }
  std::error_code CopyRange(int from, std::uint64_t offset, int to, std::size_t size, std::size_t* n) override {
    if (Next("CopyRange")) return kInjected;
    if (refuse_copies) return std::make_error_code(std::errc::cross_device_link);
    return real_.CopyRange(from, offset, to, size, n);
  }
  std::error_code Trash(const std::string& file, const std::string& original, textlog::TrashResult* result) override {
    if (Next("Trash")) {
      *result = textlog::TrashResult::kFailed;
      return kInjected;
    }
    return real_.Trash(file, original, result);
  }
  std::error_code PutAside(const std::string& file, const std::string& original, std::string* kept,
                           textlog::AsideResult* result) override {
    if (Next("PutAside")) {
      *kept = file;
      *result = textlog::AsideResult::kLeft;
      return kInjected;
    }
    return real_.PutAside(file, original, kept, result);
  }
  std::error_code Remove(const std::string& path) override {
    return Next("Remove") ? kInjected : real_.Remove(path);
  }

 private:
  // Counts the call; true when it is the one to fail.
  bool Next(const char* name) {
    std::function<void()> now;
    bool fail = false;
    {
      std::lock_guard lock(mutex_);
      made.push_back(name);
      const int n = static_cast<int>(made.size());
      if (act && (n == act_at || (!act_before.empty() && act_before == name))) {
        now = std::exchange(act, nullptr);
      }
      fail = n == fail_at || (fail_kind && fail_at > 0 && n > fail_at && failed == name);
      if (n == fail_at) failed = name;
    }
    if (now) now();
    return fail;
  }

  textlog::SaveCalls& real_;
  std::mutex mutex_;
};

// The file system's files, whose saves make their calls through `calls`.
class FaultyFiles final : public textlog::SystemFiles {
 public:
  FaultyFiles() : calls(textlog::SystemFiles::Calls()) {}
  textlog::SaveCalls& Calls() override { return calls; }
  FaultyCalls calls;
};

// The trash of a folder of its own while it lives.
class OwnTrash {
 public:
  explicit OwnTrash(const std::string& data) {
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
  ~OwnTrash() {
    if (old_.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

void Append(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// What one save does to the folder it works in.
struct Save {
  const char* what;
  // The files of the folder before the save.
  std::vector<std::pair<std::string, std::string>> files;
  // The save itself.
  std::function<void(const TempDir&, RecordingSink&)> run;
  // The file the client appends to at the swap ("": none).
  std::string client_log;
  // The files the save writes.
  Names outputs;
};

// A game the client writes: the latest, so that a merge puts it last.
const std::string kClientGame =
    testing_support::Sj("===== 東風戦：ランキング卓 9卓 開始 2099/02/01 00:00 =====\r\n  [1] client\r\n");

std::vector<Save> Saves() {
  const std::string log = loggen::GeneratedLog(40);
  const std::string other = loggen::GeneratedLog(30, 2);
  std::string count_log;
  for (int g = 0; g < 25; ++g) count_log += "===== game " + std::to_string(g) + "\r\nplay\r\n";
  return {
      {"rename in place",
       {{"mjscore.txt", log}},
       [](const TempDir& d, RecordingSink& s) { pokunari::ReplaceHandleName("a", "b", d / "mjscore.txt", d / "mjscore.txt", s); },
       "mjscore.txt",
       {"mjscore.txt"}},
      {"merge in place",
       {{"mjscore.txt", log}, {"other.txt", other}},
       [](const TempDir& d, RecordingSink& s) { pokunari::MergeScoreLogs(d / "mjscore.txt", d / "other.txt", d / "mjscore.txt", s); },
       "mjscore.txt",
       {"mjscore.txt"}},
      {"conditional split over an existing file",
       {{"mjscore.txt", log}, {"out.txt", "the earlier file\r\n"}},
       [](const TempDir& d, RecordingSink& s) {
         pokunari::RunConditionalSplit(testing_support::EveryGame(d / "mjscore.txt", d / "out.txt"), s);
       },
       "",
       {"out.txt"}},
      {"split by count over existing pieces",
       {{"mjscore.txt", count_log}, {"p1.txt", "earlier piece 1\r\n"}, {"p2.txt", "earlier piece 2\r\n"}},
       [](const TempDir& d, RecordingSink& s) { pokunari::SplitByCount("1", "10", d / "p.txt", d / "mjscore.txt", s); },
       "",
       {"p1.txt", "p2.txt", "p3.txt"}},
  };
}

// One run of `save` in a fresh folder through `files`: the failure's
// reason ("" for a success, "-" for a failure without one) and the folder's
// files afterwards.
struct Outcome {
  bool failed = false;
  std::string message;
  std::error_code reason;
  std::map<std::string, std::string> files;  // name -> bytes
  Names trashed;                             // the bytes of each file in the trash
};

Outcome RunSave(const Save& save, FaultyFiles* files) {
  TempDir dir;
  OwnTrash trash(dir / "data");
  for (const auto& [name, bytes] : save.files) WriteFile(dir / name, bytes);
  RecordingSink sink;
  Outcome outcome;
  {
    std::optional<textlog::UseFiles> use;
    if (files) use.emplace(*files);
    if (files && !save.client_log.empty()) files->calls.act = [&] { Append(dir / save.client_log, kClientGame); };
    try {
      save.run(dir, sink);
    } catch (const textlog::Failure& f) {
      outcome.failed = true;
      outcome.message = f.message();
      outcome.reason = f.reason();
    }
  }
  for (const std::string& name : ListFolder(dir.path())) {
    if (name != "data") outcome.files[name] = ReadFile(dir / name);
  }
  const std::string trashed = dir / "data/Trash/files";
  if (Exists(trashed)) {
    for (const std::string& name : ListFolder(trashed)) outcome.trashed.push_back(ReadFile(trashed + "/" + name));
  }
  return outcome;
}

// Every call of each save fails in turn, then every call of its kind from
// there on: a failure leaves the folder as it was (split by count: the
// pieces before the failing one saved), a success is the clean result.
void FailEveryCallInTurn() {
  for (const Save& save : Saves()) {
    const Outcome clean = RunSave(save, nullptr);
    ASSERT_FALSE(clean.failed) << save.what << ": " << clean.message;
    std::map<std::string, std::string> before(save.files.begin(), save.files.end());
    // How many calls the save makes, the client appending at the swap.
    FaultyFiles counting;
    counting.calls.act_before = "Swap";
    const Outcome counted = RunSave(save, &counting);
    ASSERT_FALSE(counted.failed) << save.what << ": " << counted.message;
    const int calls = static_cast<int>(counting.calls.made.size());
    if (std::getenv("POKUNARI_SHOW_CALLS")) {
      for (const std::string& call : counting.calls.made) std::printf("%s ", call.c_str());
      std::printf("\n");
    }
    ASSERT_GT(calls, 5) << save.what;
    for (int n = 1; n <= 2 * calls; ++n) {
      FaultyFiles files;
      files.calls.fail_at = n <= calls ? n : n - calls;
      files.calls.fail_kind = n > calls;
      files.calls.act_before = "Swap";
      Outcome got = RunSave(save, &files);
      const std::string where = std::string(save.what) + ", call " + std::to_string(files.calls.fail_at) + " (" +
                                files.calls.failed + (files.calls.fail_kind ? ", and every later one" : "") + ")";
      if (files.calls.failed == "Remove" || files.calls.failed == "PutAside") {
        // The system would not remove a file, or neither trash it nor rename
        // it beside its target: it stays, for the next save's sweep (and the
        // user is told where a replaced file stayed).
        std::erase_if(got.files, [](const auto& file) { return file.first.rfind(textlog::kTempPrefix, 0) == 0; });
      }
      const bool appended = !save.client_log.empty() && files.calls.act == nullptr;
      std::map<std::string, std::string> as_left = before;
      std::map<std::string, std::string> result = before;
      for (const std::string& name : save.outputs) result[name] = clean.files.at(name);
      if (appended) {
        as_left[save.client_log] += kClientGame;
        result[save.client_log] += kClientGame;
      }
      if (!got.failed) {
        EXPECT_TRUE(got.files == result) << where;
        // Every file replaced is in the trash (a piece of a split by count is
        // its own earlier piece, removed).
        if (save.client_log.empty() || files.calls.failed == "Trash" || files.calls.failed == "PutAside" || files.calls.failed == "Remove") continue;
        EXPECT_EQ(got.trashed.size(), 1u) << where;
        if (got.trashed.size() == 1) {
          EXPECT_TRUE(got.trashed[0] == as_left.at(save.client_log)) << where;
        }
        continue;
      }
      EXPECT_EQ(got.reason, FaultyCalls::kInjected) << where << ": " << got.message;
      EXPECT_EQ(got.message.rfind("ファイル ", 0), 0u) << where << ": " << got.message;
      if (save.what == std::string("split by count over existing pieces")) {
        // The pieces before the failing one are saved, it and those after
        // it are as they were.
        bool saving = true;
        for (const std::string& name : save.outputs) {
          if (saving && got.files.count(name) && got.files.at(name) == result.at(name)) continue;
          saving = false;
          if (before.count(name)) {
            EXPECT_TRUE(got.files.count(name) && got.files.at(name) == before.at(name)) << where << " " << name;
          } else {
            EXPECT_EQ(got.files.count(name), 0u) << where << " " << name;
          }
        }
        for (const auto& [name, bytes] : got.files) {
          EXPECT_TRUE(before.count(name) || result.count(name)) << where << ": a stray " << name;
        }
        continue;
      }
      EXPECT_TRUE(got.files == as_left) << where << ": " << got.message;
      // Only the save's own new file may have gone to the trash (when it
      // could not be told from another after going back).
      for (const std::string& bytes : got.trashed) {
        EXPECT_TRUE(save.outputs.size() == 1 && bytes == clean.files.at(save.outputs[0])) << where;
      }
    }
  }
}

TEST(SaveCalls, EveryCallOfFourSavesFailsInTurn) { FailEveryCallInTurn(); }

// The same with every run of unchanged lines copied from the log's file by
// the system (CopyRange), however short.
TEST(SaveCalls, EveryCallFailsInTurnWithTheRunsCopied) {
  textlog::AtomicFile::SetCopyAtLeastForTesting(1);
  FailEveryCallInTurn();
  textlog::AtomicFile::SetCopyAtLeastForTesting(0);
}

// Where the system copies nothing between the log and the output (across
// file systems on older kernels), the runs are read and written instead:
// the same files come out.
TEST(SaveCalls, CopiesTheSystemRefusesAreReadAndWritten) {
  textlog::AtomicFile::SetCopyAtLeastForTesting(1);
  for (const Save& save : Saves()) {
    const Outcome clean = RunSave(save, nullptr);
    ASSERT_FALSE(clean.failed) << save.what << ": " << clean.message;
    FaultyFiles files;
    files.calls.refuse_copies = true;
    const Outcome got = RunSave(save, &files);
    EXPECT_FALSE(got.failed) << save.what << ": " << got.message;
    EXPECT_TRUE(got.files == clean.files) << save.what;
    const auto copy = std::find(files.calls.made.begin(), files.calls.made.end(), "CopyRange");
    ASSERT_NE(copy, files.calls.made.end()) << save.what;
    EXPECT_NE(std::find(copy, files.calls.made.end(), "ReadAt"), files.calls.made.end()) << save.what;
    // Refused once, never asked again for the same file.
    EXPECT_EQ(std::count(files.calls.made.begin(), files.calls.made.end(), "CopyRange"),
              static_cast<long>(save.outputs.size()))
        << save.what;
  }
  textlog::AtomicFile::SetCopyAtLeastForTesting(0);
}

// The client appends its game right before call N instead, whatever N:
// a success has the change and the game, a failure says the log changed
// (or is held) and leaves it as the client left it.
TEST(SaveCalls, AClientAppendsBeforeEveryCallInTurn) {
  for (const Save& save : Saves()) {
    if (save.client_log.empty()) continue;
    const Outcome clean = RunSave(save, nullptr);
    ASSERT_FALSE(clean.failed) << save.what << ": " << clean.message;
    FaultyFiles counting;
    const Outcome counted = RunSave(save, &counting);
    ASSERT_FALSE(counted.failed) << save.what << ": " << counted.message;
    const int calls = static_cast<int>(counting.calls.made.size());
    std::map<std::string, std::string> as_left(save.files.begin(), save.files.end());
    as_left[save.client_log] += kClientGame;
    for (int n = 1; n <= calls; ++n) {
      FaultyFiles files;
      files.calls.act_at = n;
      const Outcome got = RunSave(save, &files);
      const std::string where = std::string(save.what) + ", a game appended before call " + std::to_string(n) + " (" +
                                (n <= static_cast<int>(files.calls.made.size()) ? files.calls.made[n - 1] : "none") + ")";
      ASSERT_EQ(files.calls.act, nullptr) << where;  // the client did append
      if (!got.failed) {
        std::map<std::string, std::string> result = as_left;
        result[save.client_log] = clean.files.at(save.client_log) + kClientGame;
        EXPECT_TRUE(got.files == result) << where;
        continue;
      }
      EXPECT_NE(got.message.find(" が処理中に書き換えられました"), std::string::npos) << where << ": " << got.message;
      EXPECT_TRUE(got.files == as_left) << where;
    }
  }
}

// The decision after a swap, from the stamps and the prefix check alone.
TEST(SaveCalls, WhatCameOutOfASwap) {
  const FileStamp read{1, 7, 100, 50};
  struct Case {
    const char* what;
    bool known;
    FileStamp came;
    bool prefix_as_read;
    SwapVerdict verdict;
  };
  const Case cases[] = {
      {"the file as read", true, read, true, SwapVerdict::kAsRead},
      {"the same bytes, written again", true, {1, 7, 100, 60}, true, SwapVerdict::kAsRead},
      {"bytes appended", true, {1, 7, 130, 60}, true, SwapVerdict::kAppended},
      {"bytes appended, a byte read rewritten", true, {1, 7, 130, 60}, false, SwapVerdict::kChanged},
      {"a byte rewritten", true, {1, 7, 100, 60}, false, SwapVerdict::kChanged},
      {"cut short", true, {1, 7, 90, 60}, true, SwapVerdict::kChanged},
      {"another file in its place", true, {1, 8, 100, 50}, true, SwapVerdict::kChanged},
      {"another volume", true, {2, 7, 100, 50}, true, SwapVerdict::kChanged},
      {"nothing to look at", false, {}, false, SwapVerdict::kChanged},
  };
  for (const Case& c : cases) EXPECT_EQ(textlog::JudgeSwap(read, c.known, c.came, c.prefix_as_read), c.verdict) << c.what;
}

// Where /proc is not mounted, a save's temporary file is a named one from
// the start: a new file, a file replaced and a log replaced in place are
// all saved.
TEST(SaveCalls, SavesWithoutProc) {
  TempDir dir;
  WriteFile(dir / "mjscore.txt", loggen::GeneratedLog(20));
  WriteFile(dir / "old.txt", "the earlier file\r\n");
  textlog::SetProcFdsForTesting("");
  RecordingSink sink;
  std::string failure;
  try {
    pokunari::RunConditionalSplit(testing_support::EveryGame(dir / "mjscore.txt", dir / "new.txt"), sink);
    pokunari::RunConditionalSplit(testing_support::EveryGame(dir / "mjscore.txt", dir / "old.txt"), sink);
    pokunari::ReplaceHandleName("a", "b", dir / "mjscore.txt", dir / "mjscore.txt", sink);
  } catch (const textlog::Failure& f) {
    failure = f.message();
  }
  textlog::SetProcFdsForTesting("/proc/self/fd/");
  EXPECT_EQ(failure, "");
  EXPECT_EQ(ListFolder(dir.path()), (Names{"mjscore.txt", "new.txt", "old.txt"}));
  EXPECT_TRUE(ReadFile(dir / "new.txt") == ReadFile(dir / "old.txt"));
}

}  // namespace
