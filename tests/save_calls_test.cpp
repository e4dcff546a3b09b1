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
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>

#include "files/windows_text.h"
#else
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/loggen.h"
#include "files/atomic_file.h"
#include "files/failure.h"
#include "files/files.h"
#include "files/in_place_guard.h"
#include "files/notices.h"
#include "files/save_batch.h"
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
// `act_at` (or before the first call named `act_before`, or before the
// `act_later`-th call after the first call named `act_after`).
class FaultyCalls final : public textlog::SaveCalls {
 public:
  static inline const std::error_code kInjected = std::make_error_code(std::errc::no_space_on_device);

  explicit FaultyCalls(textlog::SaveCalls& real) : real_(real) {}

  int fail_at = 0;
  bool fail_kind = false;  // every later call of the same name fails too
  int act_at = 0;
  std::string act_before;
  std::string act_after;
  int act_later = 0;
  std::function<void()> act;
  // A second act: `then` runs right before the call that follows the first
  // call named `then_after`.
  std::string then_after;
  std::function<void()> then;
  bool no_swap = false;  // the file system cannot swap: Swap says so
  std::vector<std::string> made;  // the calls, in order
  std::string failed;             // the call that was failed
  bool refuse_copies = false;     // CopyRange answers as across file systems
  // The swap in two renames, as Windows makes it (here on Linux): the
  // target renamed aside, `between` run (once), then the new file renamed
  // to the target's name where no file stands there (else kTaken).
  bool two_step = false;
  std::function<void()> between;
  int between_swap = 1;  // the swap (1, 2, ...) whose renames `between` goes between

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
  std::error_code Hold(const std::string& path, int fd, bool swapping, int* hold, bool* taken) override {
    if (Next("Hold")) {
      *hold = -1;
      *taken = false;
      return kInjected;
    }
    return real_.Hold(path, fd, swapping, hold, taken);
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
    if (no_swap) {
      *result = textlog::SwapResult::kUnsupported;
      return {};
    }
#ifndef _WIN32
    if (two_step) return TwoStepSwap(temp, target, may_create, out, result);
#endif
    return real_.Swap(temp, target, may_create, out, result);
  }
  std::error_code Replace(const std::string& temp, const std::string& target, textlog::ReplaceResult* result) override {
    if (Next("Replace")) {
      *result = textlog::ReplaceResult::kFailed;
      return kInjected;
    }
    return real_.Replace(temp, target, result);
  }
  std::error_code LinkAside(const std::string& target, std::uint64_t identity, std::string* out) override {
    return Next("LinkAside") ? kInjected : real_.LinkAside(target, identity, out);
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
  // Calls that report no failure (or whose failure only makes the save
  // take another way) are made as they are, uncounted.
  textlog::FileKind LookUpSaveTarget(const std::string& path, std::string* target, FileStamp* stamp) override {
    return real_.LookUpSaveTarget(path, target, stamp);
  }
  std::string SaveTarget(const std::string& path) override { return real_.SaveTarget(path); }
  bool SamePlace(const std::string& a, const std::string& b) override { return real_.SamePlace(a, b); }
  std::string FullPathOf(const std::string& path) override { return real_.FullPathOf(path); }
  bool RestoreCutShortSwaps(const std::string& path, bool only_that) override {
    return real_.RestoreCutShortSwaps(path, only_that);
  }
  void StartWriteBack(int fd) override { real_.StartWriteBack(fd); }
  bool SyncFileSystem(int fd) override { return real_.SyncFileSystem(fd); }
  void SyncFolder(const std::string& folder) override { real_.SyncFolder(folder); }
  bool CopyRangePays() override { return real_.CopyRangePays(); }
  int UnfinishedLineWaitMs() override { return real_.UnfinishedLineWaitMs(); }

 private:
  // Counts the call; true when it is the one to fail.
  bool Next(const char* name) {
    std::function<void()> now, next;
    bool fail = false;
    {
      std::lock_guard lock(mutex_);
      made.push_back(name);
      const int n = static_cast<int>(made.size());
      if (act && !act_after.empty() && act_after == name) after_at_ = n;
      if (act && (n == act_at || (!act_before.empty() && act_before == name) ||
                  (after_at_ > 0 && n == after_at_ + act_later))) {
        now = std::exchange(act, nullptr);
      }
      if (then && then_seen_) next = std::exchange(then, nullptr);
      if (then && then_after == name) then_seen_ = true;
      fail = n == fail_at || (fail_kind && fail_at > 0 && n > fail_at && failed == name);
      if (n == fail_at) failed = name;
    }
    if (now) now();
    if (next) next();
    return fail;
  }

#ifndef _WIN32
  std::error_code TwoStepSwap(const std::string& temp, const std::string& target, bool may_create, std::string* out,
                              textlog::SwapResult* result) {
    const auto why = [] { return std::error_code(errno, std::generic_category()); };
    *result = textlog::SwapResult::kFailed;
    if (access(target.c_str(), F_OK) != 0) {
      if (!may_create) {
        *result = textlog::SwapResult::kGone;
        return {};
      }
      if (link(temp.c_str(), target.c_str()) != 0) return why();
      unlink(temp.c_str());
      *result = textlog::SwapResult::kNew;
      return {};
    }
    const std::string aside = textlog::SaveFileName(target, 1);
    if (std::rename(target.c_str(), aside.c_str()) != 0) return why();
    if (between && --between_swap == 0) std::exchange(between, nullptr)();
    *out = aside;
    if (link(temp.c_str(), target.c_str()) == 0) {
      unlink(temp.c_str());
      *result = textlog::SwapResult::kSwapped;
      return {};
    }
    if (errno == EEXIST) {
      *result = textlog::SwapResult::kTaken;
      return {};
    }
    const std::error_code failed = why();
    std::rename(aside.c_str(), target.c_str());
    out->clear();
    return failed;
  }
#endif

  textlog::SaveCalls& real_;
  std::mutex mutex_;
  int after_at_ = 0;
  bool then_seen_ = false;
};

// The file system's files, whose saves make their calls through `calls`.
class FaultyFiles final : public textlog::SystemFiles {
 public:
  FaultyFiles() : calls(textlog::SystemFiles::Calls()) {}
  textlog::SaveCalls& Calls() override { return calls; }
  FaultyCalls calls;
};

#ifndef _WIN32
// The trash of a folder of its own while it lives: what went in is what
// its folder holds.
class OwnTrash {
 public:
  explicit OwnTrash(const std::string& data) : files_(data + "/Trash/files") {
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
  ~OwnTrash() {
    if (old_.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", old_.c_str(), 1);
  }
  // The bytes of each file that went in.
  Names Taken() const {
    Names taken;
    if (!Exists(files_)) return taken;
    for (const std::string& name : ListFolder(files_)) taken.push_back(ReadFile(files_ + "/" + name));
    return taken;
  }
  static bool Seen() { return true; }

 private:
  std::string files_;
  std::string old_;
};
#else
// The Recycle Bin: under Wine the desktop's trash, in the user's trash
// folder ($XDG_DATA_HOME/Trash, which the tests point at a folder of their
// own); what went in is what came into its folder while this lives, taken
// out again. A real Windows's Recycle Bin is not looked into.
class OwnTrash {
 public:
  explicit OwnTrash(const std::string&) {
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return;
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string trash = data && *data ? std::string(data) + "/Trash" : home ? std::string(home) + "/.local/share/Trash" : "";
    if (trash.empty()) return;
    trash_ = "Z:" + trash;
    if (Exists(trash_ + "/files")) before_ = ListFolder(trash_ + "/files");
  }
  Names Taken() const {
    Names taken;
    if (trash_.empty() || !Exists(trash_ + "/files")) return taken;
    for (const std::string& name : ListFolder(trash_ + "/files")) {
      if (std::find(before_.begin(), before_.end(), name) != before_.end()) continue;
      taken.push_back(ReadFile(trash_ + "/files/" + name));
      std::remove((trash_ + "/files/" + name).c_str());
      std::remove((trash_ + "/info/" + name + ".trashinfo").c_str());
    }
    return taken;
  }
  static bool Seen() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

 private:
  std::string trash_;
  Names before_;
};
#endif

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
  // The file system cannot swap (renameat2's RENAME_EXCHANGE refused).
  bool no_swap = false;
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
      // Batches of two: the first two are put in place by the batch's own
      // thread while the next pieces are written (the calls of both
      // threads interleave), the last by the caller.
      {"split by count over existing pieces, batches put in place meanwhile",
       {{"mjscore.txt", count_log + count_log}, {"p1.txt", "earlier piece 1\r\n"}, {"p4.txt", "earlier piece 4\r\n"}},
       [](const TempDir& d, RecordingSink& s) {
         textlog::SaveBatch::SetFilesForTesting(2);
         try {
           pokunari::SplitByCount("1", "10", d / "p.txt", d / "mjscore.txt", s);
         } catch (...) {
           textlog::SaveBatch::SetFilesForTesting(0);
           throw;
         }
         textlog::SaveBatch::SetFilesForTesting(0);
       },
       "",
       {"p1.txt", "p2.txt", "p3.txt", "p4.txt", "p5.txt"}},
      {"rename in place where the file system cannot swap",
       {{"mjscore.txt", log}},
       [](const TempDir& d, RecordingSink& s) { pokunari::ReplaceHandleName("a", "b", d / "mjscore.txt", d / "mjscore.txt", s); },
       "mjscore.txt",
       {"mjscore.txt"},
       true},
  };
}

// One run of `save` in a fresh folder through `files`: the failure's
// reason ("" for a success, "-" for a failure without one) and the folder's
// files afterwards.
struct Outcome {
  bool failed = false;
  std::string message;
  std::error_code reason;
  std::string shown;                         // the message as the user reads it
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
    const bool faulty = files != nullptr;
    std::optional<FaultyFiles> faultless;
    if (!files && save.no_swap) files = &faultless.emplace();
    if (files) files->calls.no_swap = save.no_swap;
    std::optional<textlog::UseFiles> use;
    if (files) use.emplace(*files);
    if (faulty && !save.client_log.empty()) files->calls.act = [&] { Append(dir / save.client_log, kClientGame); };
    try {
      save.run(dir, sink);
    } catch (const textlog::Failure& f) {
      outcome.failed = true;
      outcome.message = f.message();
      outcome.reason = f.reason();
      outcome.shown = f.Shown();
    }
  }
  for (const std::string& name : ListFolder(dir.path())) {
    if (name != "data") outcome.files[name] = ReadFile(dir / name);
  }
  outcome.trashed = trash.Taken();
  return outcome;
}

// The client appends right before the swap: where the file system cannot
// swap, right before the plain rename that follows the link aside and the
// checks after it.
void ClientAtTheSwap(const Save& save, FaultyCalls* calls) {
  if (!save.no_swap) {
    calls->act_before = "Swap";
    return;
  }
  calls->act_after = "LinkAside";
  calls->act_later = 3;
}

void EveryCallOfFourSavesFailsInTurn(bool can_link = true) {
  for (const Save& save : Saves()) {
    if (save.no_swap && !can_link) continue;
    const Outcome clean = RunSave(save, nullptr);
    ASSERT_FALSE(clean.failed) << save.what << ": " << clean.message;
    std::map<std::string, std::string> before(save.files.begin(), save.files.end());
    // How many calls the save makes, the client appending at the swap.
    FaultyFiles counting;
    ClientAtTheSwap(save, &counting.calls);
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
      ClientAtTheSwap(save, &files.calls);
      Outcome got = RunSave(save, &files);
      const std::string where = std::string(save.what) + ", call " + std::to_string(files.calls.fail_at) + " (" +
                                files.calls.failed + (files.calls.fail_kind ? ", and every later one" : "") + ")";
      if (files.calls.failed == "Remove" || files.calls.failed == "PutAside") {
        // The system would not remove a file, or neither trash it nor rename
        // it beside its target: it stays, for the next save's sweep (and the
        // user is told where a replaced file stayed).
        std::erase_if(got.files, [](const auto& file) {
          return file.first.starts_with(textlog::kTempPrefix) || file.first.starts_with(".pokunari-carry-");
        });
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
        if (save.client_log.empty() || files.calls.failed == "Trash" || files.calls.failed == "PutAside" || files.calls.failed == "Remove" ||
            !OwnTrash::Seen()) {
          continue;
        }
        EXPECT_EQ(got.trashed.size(), 1u) << where;
        if (got.trashed.size() == 1) {
          EXPECT_TRUE(got.trashed[0] == as_left.at(save.client_log)) << where;
        }
        continue;
      }
      EXPECT_EQ(got.reason, FaultyCalls::kInjected) << where << ": " << got.message;
      EXPECT_EQ(got.message.rfind("ファイル ", 0), 0u) << where << ": " << got.message;
      // The user reads the system's reason after the message.
      EXPECT_EQ(got.shown, got.message + "（ディスクに空きがありません）") << where;
      if (std::string_view(save.what).starts_with("split by count")) {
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
      // could not be told from another after going back), with what had been
      // carried over to it (a copy: the log went back with those bytes).
      for (const std::string& bytes : got.trashed) {
        EXPECT_TRUE(save.outputs.size() == 1 && bytes.rfind(clean.files.at(save.outputs[0]), 0) == 0 &&
                    bytes.size() <= clean.files.at(save.outputs[0]).size() + kClientGame.size()) << where;
      }
    }
  }
}


// The same with every run of unchanged lines copied from the log's file by
// the system (CopyRange), however short.
TEST(SaveCalls, EveryCallFailsInTurnWithTheRunsCopied) {
  if (!testing_support::kSystemCopies) GTEST_SKIP() << "the system copies no range of a file";
  textlog::AtomicFile::SetCopyAtLeastForTesting(1);
  EveryCallOfFourSavesFailsInTurn();
  textlog::AtomicFile::SetCopyAtLeastForTesting(0);
}

// Where the system copies nothing between the log and the output (across
// file systems on older kernels), the runs are read and written instead:
// the same files come out.
TEST(SaveCalls, CopiesTheSystemRefusesAreReadAndWritten) {
  if (!testing_support::kSystemCopies) GTEST_SKIP() << "the system copies no range of a file";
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
void AClientAppendsBeforeEveryCallInTurn(bool can_link = true) {
  for (const Save& save : Saves()) {
    if (save.no_swap && !can_link) continue;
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

TEST(SaveCalls, EveryCallOfFourSavesFailsInTurn) { EveryCallOfFourSavesFailsInTurn(); }
TEST(SaveCalls, AClientAppendsBeforeEveryCallInTurn) { AClientAppendsBeforeEveryCallInTurn(); }

// Renames handle name "a" to "b" in the log at `path`, in place, through
// `files`: the failure's message, empty when it saved (`shown`: the failure
// as shown, reason and all).
std::string RenameInPlace(FaultyFiles& files, const std::string& path, std::string* shown = nullptr) {
  textlog::UseFiles use(files);
  RecordingSink sink;
  try {
    pokunari::ReplaceHandleName("a", "b", path, path, sink);
  } catch (const textlog::Failure& f) {
    if (shown) *shown = f.Shown();
    return f.message();
  }
  return "";
}

// Runs `act` once, between the two renames of the `which`-th swap (1, 2,
// ...) while it lives: on Windows, where the swap is two renames, through
// the swap's own hook; elsewhere `files`' calls make the swap two renames.
class BetweenSwapRenames {
 public:
  BetweenSwapRenames([[maybe_unused]] FaultyFiles& files, int which, std::function<void()> act) {
#ifdef _WIN32
    textlog::SetSwapStepHookForTesting([this, which, act = std::move(act)](textlog::SwapStep step) {
      if (step == textlog::SwapStep::kAside && ++asides_ == which) act();
    });
#else
    files.calls.two_step = true;
    files.calls.between = std::move(act);
    files.calls.between_swap = which;
#endif
  }
  ~BetweenSwapRenames() {
#ifdef _WIN32
    textlog::SetSwapStepHookForTesting(nullptr);
#endif
  }
  BetweenSwapRenames(const BetweenSwapRenames&) = delete;
  BetweenSwapRenames& operator=(const BetweenSwapRenames&) = delete;

 private:
  [[maybe_unused]] int asides_ = 0;
};

// Windows' swap is two renames, and the log's name stands empty between
// them (here the swap's calls make it so on Linux too): a client that
// appends by name then makes a new file of its game. The save fails, and
// the log goes back with the game after it, as the client would have left
// it; a copy of the log moved in then (by a sync client) stays, the log
// read going to the trash. Every call after the client's act fails in
// turn: the save fails, and no byte of the log or the game is lost, in the
// log, in the trash or beside it (where the next read or save carries the
// game over).
TEST(SaveCalls, AFileMadeWhileTheLogsNameStandsEmpty) {
  const std::string log = loggen::GeneratedLog(40);
  const std::string game = kClientGame;
  for (const bool copy : {false, true}) {
    const char* const what = copy ? "a copy of the log with a game moved in" : "a game appended by name";
    // The run: the client acts between the renames; call `fail_at` fails
    // (0: none). The calls made, and where the client acted.
    const auto run = [&](int fail_at, bool fail_kind, int* acted_at, int* calls) {
      TempDir dir;
      OwnTrash trash(dir / "data");
      const std::string path = dir / "mjscore.txt";
      WriteFile(path, log);
      FaultyFiles files;
      files.calls.fail_at = fail_at;
      files.calls.fail_kind = fail_kind;
      const auto act = [&] {
        *acted_at = static_cast<int>(files.calls.made.size());
        if (copy) {
          WriteFile(dir / "copy.txt", log + game);
          ASSERT_EQ(std::rename((dir / "copy.txt").c_str(), path.c_str()), 0);
        } else {
          Append(path, game);
        }
      };
      *acted_at = 0;
      std::string message, shown;
      {
        const BetweenSwapRenames between(files, 1, act);
        message = RenameInPlace(files, path, &shown);
      }
      *calls = static_cast<int>(files.calls.made.size());
      const std::string where = std::string(what) + (fail_at ? ", call " + std::to_string(fail_at) + " (" + files.calls.failed +
                                                                   (fail_kind ? ", and every later one" : "") + ")"
                                                             : std::string());
      if (*acted_at == 0) return;  // failed before the swap
      // Whatever was left to carry over, the next read carries over.
      textlog::TakeKeptNotes();
      textlog::SweepLeftovers(path);
      const Names taken = trash.Taken();
      const std::string now = ReadFile(path);
      if (fail_at == 0) {
        EXPECT_EQ(message, "ファイル " + path + " が処理中に書き換えられました。もう一度実行してください") << where;
        EXPECT_TRUE(now == log + game) << where;
        Names left = ListFolder(dir.path());
        std::erase(left, "data");
        EXPECT_EQ(left, Names{"mjscore.txt"}) << where;
        if (OwnTrash::Seen()) {
          EXPECT_EQ(taken.size(), copy ? 1u : 0u) << where;
          if (copy && taken.size() == 1) {
            EXPECT_TRUE(taken[0] == log) << where;
          }
        }
        return;
      }
      EXPECT_NE(message, "") << where << ": exit 0 while the client made a file";
      if (message.find(" が処理中に書き換えられました") == std::string::npos) {
        EXPECT_EQ(shown, message + "（ディスクに空きがありません）") << where;
      }
      // No byte lost: the log whole and the game, each in some file.
      Names everywhere = taken;
      for (const std::string& name : ListFolder(dir.path())) {
        if (name == "data") continue;
        everywhere.push_back(ReadFile(dir / name));
        if (name != "mjscore.txt") {
          // (A file the system would not remove, or neither trash nor
          // rename, stays for the next process's sweep.)
          EXPECT_TRUE((name.starts_with(textlog::kTempPrefix) || name.starts_with(".pokunari-carry-")) &&
                      (files.calls.failed == "Remove" || files.calls.failed == "PutAside"))
              << where << ": a stray " << name;
        }
      }
      const auto somewhere = [&](const std::string& bytes) {
        return std::any_of(everywhere.begin(), everywhere.end(), [&](const std::string& f) { return f.find(bytes) != std::string::npos; });
      };
      if (OwnTrash::Seen()) {
        EXPECT_TRUE(somewhere(log)) << where << ": the log lost";
        EXPECT_TRUE(somewhere(game)) << where << ": the game lost";
      }
      EXPECT_TRUE(now.find(log) != std::string::npos || now.find(game) != std::string::npos) << where << ": no log";
    };
    int acted_at = 0, calls = 0;
    run(0, false, &acted_at, &calls);
    ASSERT_GT(acted_at, 0) << what;
    for (int n = acted_at + 1; n <= calls; ++n) {
      int acted = 0, made = 0;
      run(n, false, &acted, &made);
      run(n, true, &acted, &made);
    }
  }
}

// The same while a log that came out of its swap rewritten goes back: the
// new log goes, and the log as the client left it goes back with the game
// the client made meanwhile after it.
TEST(SaveCalls, AFileMadeWhileAPutBacksNameStandsEmpty) {
  const std::string log = loggen::GeneratedLog(40);
  TempDir dir;
  OwnTrash trash(dir / "data");
  const std::string path = dir / "mjscore.txt";
  WriteFile(path, log);
  std::string rewritten = log;
  rewritten[100] = rewritten[100] == 'x' ? 'y' : 'x';
  FaultyFiles files;
  // A byte rewritten in place right before the swap; the game appended by
  // name between the renames of the swap that puts the log back.
  files.calls.act_before = "Swap";
  files.calls.act = [&] {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 100, SEEK_SET);
    std::fputc(rewritten[100], file);
    std::fclose(file);
  };
  bool appended = false;
  const auto append = [&] {
    appended = true;
    Append(path, kClientGame);
  };
  std::string message;
  {
    const BetweenSwapRenames between(files, 2, append);
    message = RenameInPlace(files, path);
  }
  ASSERT_TRUE(appended);
  EXPECT_EQ(message, "ファイル " + path + " が処理中に書き換えられました。もう一度実行してください");
  EXPECT_TRUE(ReadFile(path) == rewritten + kClientGame);
  Names left = ListFolder(dir.path());
  std::erase(left, "data");
  EXPECT_EQ(left, Names{"mjscore.txt"});
  EXPECT_EQ(trash.Taken().size(), 0u);
}

// A client that writes a game in two parts, each by its own open by name,
// opening for the second part right before the swap: that part goes to the
// old log (now beside the new one), and its next game, opened by name, to
// the new log, both before the save carries the old log's late bytes over.
// The games must stay in the order written: the save either carries the
// late part over before any byte reaches the new log by name, or fails with
// the log put back and every byte in order; never a success with the second
// part of a game after the start of the next.
TEST(SaveCalls, ALatePartIsCarriedOverBeforeTheNextGameByName) {
  const std::string log = loggen::GeneratedLog(40);
  const std::string game5 =
      testing_support::Sj("===== 東風戦：ランキング卓 9卓 開始 2099/02/06 00:00 =====\r\n  [1] client 5\r\n");
  const std::string game6 =
      testing_support::Sj("===== 東風戦：ランキング卓 9卓 開始 2099/02/07 00:00 =====\r\n  [1] client 6\r\n");
  const std::string first = game5.substr(0, game5.size() / 2), second = game5.substr(game5.size() / 2);
  // Call `fail_at` (0: none) fails; the calls made.
  const auto run = [&](int fail_at) -> int {
    TempDir dir;
    OwnTrash trash(dir / "data");
    const std::string path = dir / "mjscore.txt";
    WriteFile(path, log + first);
    FaultyFiles files;
    files.calls.fail_at = fail_at;
    // The second part's open, by name, right after the save's last look.
  #ifdef _WIN32
    HANDLE writer = INVALID_HANDLE_VALUE;
    files.calls.act_before = "Swap";
    files.calls.act = [&] {
      writer = CreateFileW(textlog::Wide(path).c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    const auto write_late = [&] {
      DWORD written = 0;
      ::WriteFile(writer, second.data(), static_cast<DWORD>(second.size()), &written, nullptr);
      CloseHandle(writer);
      writer = INVALID_HANDLE_VALUE;
    };
    const auto opened = [&] { return writer != INVALID_HANDLE_VALUE; };
  #else
    int writer = -1;
    files.calls.act_before = "Swap";
    files.calls.act = [&] { writer = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC); };
    const auto write_late = [&] {
      ASSERT_EQ(write(writer, second.data(), second.size()), static_cast<ssize_t>(second.size()));
      close(writer);
      writer = -1;
    };
    const auto opened = [&] { return writer != -1; };
  #endif
    // Once swapped: the second part through that open, then the next game by
    // name, before the save looks at what came out.
    bool wrote = false;
    files.calls.then_after = "Swap";
    files.calls.then = [&] {
      ASSERT_TRUE(opened());
      write_late();
      Append(path, game6);
      wrote = true;
    };
    const std::string failure = RenameInPlace(files, path);
    if (opened()) write_late();  // (failed before the swap: the part goes to the log)
    if (!wrote) return 0;
    const std::string now = ReadFile(path);
    const std::string where = fail_at ? "call " + std::to_string(fail_at) + " (" + files.calls.failed + ")" : "";
    if (failure.empty()) {
      // Saved: both games whole, each once, in the order written.
      const std::size_t at5 = now.find(game5), at6 = now.find(game6);
      EXPECT_NE(at5, std::string::npos) << where << ": the game split by the swap is cut";
      EXPECT_NE(at6, std::string::npos) << where;
      EXPECT_TRUE(at5 != std::string::npos && at6 != std::string::npos && at5 < at6) << where;
      EXPECT_EQ(now.find(game5, at5 + 1), std::string::npos) << where;
      EXPECT_EQ(now.find(game6, at6 + 1), std::string::npos) << where;
    } else if (fail_at == 0) {
      // Failed: the log as the client left it.
      EXPECT_EQ(failure, "ファイル " + path + " が処理中に書き換えられました。もう一度実行してください");
      EXPECT_TRUE(now == log + game5 + game6);
    }
    textlog::TakeKeptNotes();
    textlog::SweepLeftovers(path);
    Names left = ListFolder(dir.path());
    std::erase(left, "data");
    if (fail_at == 0) {
      EXPECT_EQ(left, Names{"mjscore.txt"});
    } else {
      // No byte lost: each part in some file, here or in the trash.
      Names everywhere = trash.Taken();
      for (const std::string& name : left) everywhere.push_back(ReadFile(dir / name));
      const auto somewhere = [&](const std::string& bytes) {
        return std::any_of(everywhere.begin(), everywhere.end(), [&](const std::string& f) { return f.find(bytes) != std::string::npos; });
      };
      if (OwnTrash::Seen()) {
        EXPECT_TRUE(somewhere(second)) << where << ": the late part lost";
        EXPECT_TRUE(somewhere(game6)) << where << ": the next game lost";
      }
    }
    return static_cast<int>(files.calls.made.size());
  };
  const int calls = run(0);
  ASSERT_GT(calls, 0);
  for (int n = 1; n <= calls; ++n) run(n);
}

// A client that opened the log right before the swap and writes its game
// through that open, and closes it, while the save looks at what came out
// of the swap (after its stamp, before it asks whether a program still
// holds the file): the game is carried over, not sent to the trash with
// the old log.
TEST(SaveCalls, AGameWrittenWhileTheSwapIsJudgedIsCarriedOver) {
  const std::string log = loggen::GeneratedLog(40);
  TempDir dir;
  OwnTrash trash(dir / "data");
  const std::string path = dir / "mjscore.txt";
  WriteFile(path, log);
  FaultyFiles files;
#ifdef _WIN32
  HANDLE writer = INVALID_HANDLE_VALUE;
  const auto open_late = [&] {
    writer = CreateFileW(textlog::Wide(path).c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    return writer != INVALID_HANDLE_VALUE;
  };
  const auto write_late = [&] {
    DWORD written = 0;
    ::WriteFile(writer, kClientGame.data(), static_cast<DWORD>(kClientGame.size()), &written, nullptr);
    CloseHandle(writer);
  };
#else
  int writer = -1;
  const auto open_late = [&] {
    writer = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    return writer != -1;
  };
  const auto write_late = [&] {
    ASSERT_EQ(write(writer, kClientGame.data(), kClientGame.size()), static_cast<ssize_t>(kClientGame.size()));
    close(writer);
  };
#endif
  bool wrote = false;
  files.calls.act_before = "Swap";
  files.calls.act = [&] {
    ASSERT_TRUE(open_late());
    // (Set from within the act: the next such call is the one after the swap.)
    files.calls.act_before = "HeldOpenForWriting";
    files.calls.act = [&] {
      write_late();
      wrote = true;
    };
  };
  EXPECT_EQ(RenameInPlace(files, path), "");
  ASSERT_TRUE(wrote);
  // What the rename makes of the log alone, with the game after it.
  const std::string alone = dir / "alone.txt";
  WriteFile(alone, log);
  FaultyFiles quiet;
  ASSERT_EQ(RenameInPlace(quiet, alone), "");
  EXPECT_TRUE(ReadFile(path) == ReadFile(alone) + kClientGame);
  std::filesystem::remove(alone);
  Names left = ListFolder(dir.path());
  std::erase(left, "data");
  EXPECT_EQ(left, Names{"mjscore.txt"});
}

// A client that empties the log and writes it back while it is read (as a
// client saving its whole log does): a read that meets the file's end
// before the size the file had at the opening read only part of the log,
// and the job fails as for a log changed meanwhile, whatever its output.
TEST(SaveCalls, ALogEmptiedWhileItIsReadFailsTheJob) {
  const std::string log = loggen::GeneratedLog(200);
  struct Case {
    const char* what;
    std::function<void(const std::string& log, const std::string& out)> job;
  };
  const Case cases[] = {
      {"count", [](const std::string& path, const std::string&) { pokunari::CountGames(path); }},
      {"rename into another file",
       [](const std::string& path, const std::string& out) {
         RecordingSink sink;
         pokunari::ReplaceHandleName("a", "b", path, out, sink);
       }},
      {"split by count",
       [](const std::string& path, const std::string& out) {
         RecordingSink sink;
         pokunari::SplitByCount("1", "50", out, path, sink);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "mjscore.txt";
    const std::string out = dir / "out.txt";
    WriteFile(path, log);
    textlog::TextWindow::SetChunkForTesting(4096);
    FaultyFiles files;
    // Emptied after the log's first reads (its opening takes three calls);
    // its start written back at once.
    files.calls.act_at = 6;
    files.calls.act = [&] { WriteFile(path, log.substr(0, 1000)); };
    std::string message;
    {
      textlog::UseFiles use(files);
      try {
        c.job(path, out);
      } catch (const textlog::Failure& f) {
        message = f.message();
      }
    }
    textlog::TextWindow::SetChunkForTesting(0);
    EXPECT_EQ(message, "ファイル " + path + " が処理中に書き換えられました。もう一度実行してください");
    EXPECT_EQ(ListFolder(dir.path()), Names{"mjscore.txt"});
  }
}

// A client that writes a game in two opens, the second a moment after the
// first, while a job reads that log, for another output or to replace it:
// the job waits for the rest of the line it ended in, or of the game a log
// just written ends inside, and its output holds the whole game, not half
// of it.
TEST(SaveCalls, AGameWrittenInTwoOpensIsReadWhole) {
  const std::string log = loggen::GeneratedLog(20);
  const std::string header = testing_support::Sj("===== 東風戦：ランキング卓 9卓 開始 2099/02/06 00:00 =====\r\n");
  const std::string game =
      header + testing_support::Sj("  [1] client 5\r\n----- 9卓 終了 2099/02/06 00:09 -----\r\n\r\n");
  const std::size_t inside_a_name = header.size() + 7;
  struct Job {
    const char* what;
    std::function<void(const TempDir& dir, RecordingSink& sink)> run;
    const char* result;  // the file that must hold the whole game
  };
  const Job jobs[] = {
      {"a merge into the other log",
       [](const TempDir& d, RecordingSink& s) { pokunari::MergeScoreLogs(d / "other.txt", d / "mjscore.txt", d / "other.txt", s); },
       "other.txt"},
      {"a rename into another file",
       [](const TempDir& d, RecordingSink& s) { pokunari::ReplaceHandleName("a", "b", d / "mjscore.txt", d / "out.txt", s); },
       "out.txt"},
      // (The other log's later game would stand between the half and the rest.)
      {"a merge into the log",
       [](const TempDir& d, RecordingSink& s) { pokunari::MergeScoreLogs(d / "mjscore.txt", d / "later.txt", d / "mjscore.txt", s); },
       "mjscore.txt"},
  };
  for (const std::size_t cut : {inside_a_name, header.size()}) {
    for (const Job& job : jobs) {
      SCOPED_TRACE(std::string(job.what) + (cut == header.size() ? ", cut after the header" : ", cut inside a line"));
      TempDir dir;
      const std::string path = dir / "mjscore.txt";
      WriteFile(path, log);
      WriteFile(dir / "other.txt", loggen::GeneratedLog(3, 7));
      WriteFile(dir / "later.txt", testing_support::Sj("===== 東風戦：ランキング卓 8卓 開始 2099/12/31 00:00 =====\r\n"
                                                       "  [1] later 5\r\n----- 8卓 終了 2099/12/31 00:09 -----\r\n\r\n"));
      Append(path, game.substr(0, cut));  // the client's first open
      // The rest, by name, a moment after the job has started reading.
      FaultyFiles files;
      std::thread client;
      std::atomic<bool> written{false};
      {
        textlog::UseFiles use(files);
        client = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(150));
          Append(path, game.substr(cut));
          written = true;
        });
        RecordingSink sink;
        try {
          job.run(dir, sink);
        } catch (const textlog::Failure& f) {
          // A log that grew while read is not replaced: it stays as the
          // client left it, whole, for the user to try again.
          if (std::string(job.result) != "mjscore.txt" || f.message().find(" が処理中に書き換えられました") == std::string::npos) {
            ADD_FAILURE() << f.message();
          }
        }
      }
      client.join();
      ASSERT_TRUE(written);
      const std::string out = ReadFile(dir / job.result);
      EXPECT_NE(out.find(game), std::string::npos);
    }
  }
}

// A log whose last game was broken off long ago is as it stays: a job on it
// does not wait for a rest that will never come.
TEST(SaveCalls, AGameBrokenOffLongAgoIsNotWaitedFor) {
  TempDir dir;
  const std::string path = dir / "mjscore.txt";
  const std::string broken_off =
      testing_support::Sj("===== 東風戦：ランキング卓 9卓 開始 2099/02/06 00:00 =====\r\n  [1] x 5\r\n");
  WriteFile(path, loggen::GeneratedLog(20) + broken_off);  // (written a while ago)
  RecordingSink sink;
  const auto start = std::chrono::steady_clock::now();
  pokunari::ReplaceHandleName("a", "b", path, dir / "out.txt", sink);
  // (A wait would take a second.)
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
  EXPECT_TRUE(ReadFile(dir / "out.txt").ends_with(broken_off));
}

// A call that fails gives its own reason, never one an earlier call left
// behind (errno, GetLastError) nor none: a write to a file open only for
// reading, and (Windows) the flush of one, small or large (flushed by a
// thread of its own, whose reason is handed over).
TEST(SaveCalls, AFailingCallGivesItsOwnReason) {
  TempDir dir;
  textlog::SystemSaveCalls calls;
#ifdef _WIN32
  const std::error_code refused(ERROR_ACCESS_DENIED, std::system_category());
  const auto left_behind = [] { SetLastError(ERROR_FILE_NOT_FOUND); };
#else
  const std::error_code refused(EBADF, std::generic_category());
  const auto left_behind = [] { errno = ENOENT; };
#endif
  for (const std::size_t size : {std::size_t{100}, std::size_t{17} << 20}) {
    SCOPED_TRACE(size);
    WriteFile(dir / "log.txt", std::string(size, 'x'));
    int fd = -1;
    std::uint64_t bytes = 0;
    ASSERT_FALSE(calls.OpenToRead(dir / "log.txt", &fd, &bytes));
    textlog::CallsFd open(calls, fd);
    left_behind();
    const std::error_code write = calls.Write(fd, "y", 1);
    EXPECT_EQ(write, refused) << write.message();
#ifdef _WIN32
    bool stopped = false;
    left_behind();
    const std::error_code flush = calls.Flush(fd, [] { return true; }, &stopped);
    EXPECT_EQ(flush, refused) << flush.message();
#endif
  }
}

// A save's file of an earlier version (named after its process, from
// before saves held their files) is swept by the first save into its
// folder once no process can own it: its process is gone, or is this one
// (which makes no such file); a file named after a process that runs (as
// ".old", a long log name's aside name this version makes) is left until
// it has not changed for far longer than a save waits. It goes to the
// trash under the dated name of the log it is a version of (it begins as
// that log does), else under its own name as a ".txt"; another machine's
// stays.
TEST(SaveCalls, AnEarlierVersionsLeftoverIsSweptOnceNoProcessCanOwnIt) {
  const std::string log = loggen::GeneratedLog(10);
  const std::string tag = textlog::MachineTag();
  const std::string own = std::to_string(textlog::CurrentProcessId());
  const std::string gone = "999999999";  // beyond any process id
  const std::string prefix = textlog::kTempPrefix;
  struct Leftover {
    std::string name;
    std::string bytes;
    bool swept;
    std::string trashed_as;  // the start of its name in the trash
  };
  const std::vector<Leftover> leftovers = {
      {prefix + tag + "-" + gone + "-Ab3dEf", log + "the rest of a rename\r\n", true, "mjscore (pokunari "},
      {prefix + tag + "-" + gone + "-0123456789ab.old", log, true, "mjscore (pokunari "},
      {prefix + tag + "-" + own + "-0123456789ab", "another file's bytes\r\n", true,
       "pokunari-save-" + tag + "-" + own + "-0123456789ab (pokunari "},
      {prefix + tag + "-" + own + "-fedcba987654.old", log, false, ""},
      {prefix + "0badf00d-" + gone + "-0123456789ab", log, false, ""},
      {prefix + tag + "-" + gone + "-0123456789ab.txt", "not a save's file\r\n", false, ""},
  };
  for (const bool aged : {false, true}) {
    SCOPED_TRACE(aged ? "every file long unchanged" : "fresh files");
    TempDir dir;
    OwnTrash trash(dir / "data");
    WriteFile(dir / "mjscore.txt", log);
    WriteFile(dir / "other.txt", "===== another log\r\n");
    for (const Leftover& l : leftovers) WriteFile(dir / l.name, l.bytes);
    textlog::SetOldLeftoverAgeForTesting(aged ? 0 : -1);
    textlog::TakeKeptNotes();
    textlog::SweepLeftovers(dir / "mjscore.txt");
    textlog::SetOldLeftoverAgeForTesting(-1);
    Names expected = {"mjscore.txt", "other.txt"};
    Names bytes_taken;
    for (const Leftover& l : leftovers) {
      if (l.swept || (aged && l.name.ends_with(".old") && l.name.find("0badf00d") == std::string::npos)) {
        bytes_taken.push_back(l.bytes);
      } else {
        expected.push_back(l.name);
      }
    }
    Names left = ListFolder(dir.path());
    std::erase(left, "data");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    if (!OwnTrash::Seen()) continue;
#ifndef _WIN32
    // Each under its target's dated name.
    const Names names = Exists(dir / "data/Trash/files") ? ListFolder(dir / "data/Trash/files") : Names{};
    for (const Leftover& l : leftovers) {
      if (!l.swept) continue;
      EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return n.starts_with(l.trashed_as) && n.ends_with(".txt") && ReadFile(dir / ("data/Trash/files/" + n)) == l.bytes;
      })) << l.name << " " << testing::PrintToString(names);
    }
#endif
    Names taken = trash.Taken();
    std::sort(taken.begin(), taken.end());
    std::sort(bytes_taken.begin(), bytes_taken.end());
    EXPECT_TRUE(taken == bytes_taken) << taken.size() << " " << bytes_taken.size();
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
  // Where a rename may change the index (FAT), the volume, the size and the
  // bytes tell.
  FileStamp fat_read = read;
  fat_read.renames_keep_index = false;
  const Case fat_cases[] = {
      {"FAT: the file as read, another index", true, {1, 9, 100, 50, false}, true, SwapVerdict::kAsRead},
      {"FAT: bytes appended, another index", true, {1, 9, 130, 60, false}, true, SwapVerdict::kAppended},
      {"FAT: other bytes", true, {1, 9, 100, 50, false}, false, SwapVerdict::kChanged},
      {"FAT: cut short", true, {1, 7, 90, 60, false}, true, SwapVerdict::kChanged},
      {"FAT: another volume", true, {2, 7, 100, 50, false}, true, SwapVerdict::kChanged},
  };
  for (const Case& c : fat_cases) {
    EXPECT_EQ(textlog::JudgeSwap(fat_read, c.known, c.came, c.prefix_as_read), c.verdict) << c.what;
  }
}

#ifdef _WIN32
// `log` as a rename of "a" to "b" in place leaves it when nobody acts.
std::string RenamedQuietly(const std::string& log) {
  TempDir quiet;
  WriteFile(quiet / "mjscore.txt", log);
  RecordingSink sink;
  pokunari::ReplaceHandleName("a", "b", quiet / "mjscore.txt", quiet / "mjscore.txt", sink);
  return ReadFile(quiet / "mjscore.txt");
}

// The swap on Windows holds the log from the look at it to the new file's
// rename, and in between puts exactly that file aside: another program acts
// right after each step. Nothing it does is lost: a rename over the log or
// a client's open by name is refused while the log is held (the client
// tries again after); a writer that had opened the log sharing its
// deletion writes to the file put aside, which is carried over; a client
// that appends by name while the name stands empty makes a new file of its
// game: the save fails, and the log read goes back with the game after it.
TEST(SaveCalls, AnotherProgramActsBetweenTheStepsOfAWindowsSwap) {
  enum class Act { kRenamesACopyOver, kAppendsByName, kWriterSharingDeletion };
  struct Case {
    const char* what;
    textlog::SwapStep step;
    Act act;
    bool refused;  // the program's own call was refused
    bool saved;
  };
  const Case cases[] = {
      {"a copy renamed over the held log", textlog::SwapStep::kHeld, Act::kRenamesACopyOver, true, true},
      {"an append by name to the held log", textlog::SwapStep::kHeld, Act::kAppendsByName, true, true},
      {"a writer sharing deletion opens the held log and writes once it is aside", textlog::SwapStep::kHeld,
       Act::kWriterSharingDeletion, false, true},
      {"an append by name while the name stands empty", textlog::SwapStep::kAside, Act::kAppendsByName, false, false},
  };
  const std::string log = loggen::GeneratedLog(40);
  const auto rename = [](const TempDir& d, RecordingSink& s) {
    pokunari::ReplaceHandleName("a", "b", d / "mjscore.txt", d / "mjscore.txt", s);
  };
  const std::string done = RenamedQuietly(log);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    OwnTrash trash(dir / "data");
    const std::string path = dir / "mjscore.txt";
    WriteFile(path, log);
    bool acted = false, refused = false;
    HANDLE writer = INVALID_HANDLE_VALUE;
    textlog::SetSwapStepHookForTesting([&](textlog::SwapStep step) {
      if (c.act == Act::kWriterSharingDeletion && step == textlog::SwapStep::kAside && writer != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(writer, kClientGame.data(), static_cast<DWORD>(kClientGame.size()), &written, nullptr);
        CloseHandle(writer);
        writer = INVALID_HANDLE_VALUE;
      }
      if (step != c.step || acted) return;
      acted = true;
      switch (c.act) {
        case Act::kRenamesACopyOver:
          WriteFile(dir / "copy.txt", log + kClientGame);
          refused = !MoveFileExW(textlog::Wide(dir / "copy.txt").c_str(), textlog::Wide(path).c_str(),
                                 MOVEFILE_REPLACE_EXISTING);
          break;
        case Act::kAppendsByName: {
          std::FILE* file = std::fopen(path.c_str(), "ab");
          refused = file == nullptr;
          if (file) {
            std::fwrite(kClientGame.data(), 1, kClientGame.size(), file);
            std::fclose(file);
          }
          break;
        }
        case Act::kWriterSharingDeletion:
          writer = CreateFileW(textlog::Wide(path).c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
          refused = writer == INVALID_HANDLE_VALUE;
          break;
      }
    });
    RecordingSink sink;
    std::string failure;
    try {
      rename(dir, sink);
    } catch (const textlog::Failure& f) {
      failure = f.message();
    }
    textlog::SetSwapStepHookForTesting(nullptr);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    ASSERT_TRUE(acted);
    EXPECT_EQ(refused, c.refused);
    const Names taken = trash.Taken();
    if (c.saved) {
      EXPECT_EQ(failure, "");
      // The client tries again once refused.
      if (c.act == Act::kAppendsByName) Append(path, kClientGame);
      EXPECT_TRUE(ReadFile(path) == done + (c.act == Act::kRenamesACopyOver ? "" : kClientGame));
      if (c.act == Act::kRenamesACopyOver) {
        EXPECT_EQ(ListFolder(dir.path()), (Names{"copy.txt", "mjscore.txt"}));
        EXPECT_TRUE(ReadFile(dir / "copy.txt") == log + kClientGame);
      } else {
        EXPECT_EQ(ListFolder(dir.path()), Names{"mjscore.txt"});
      }
      if (OwnTrash::Seen()) {
        EXPECT_TRUE(taken.size() == 1 && taken[0].substr(0, log.size()) == log);
      }
    } else {
      // The log goes back with the client's game after it.
      EXPECT_EQ(failure, "ファイル " + path + " が処理中に書き換えられました。もう一度実行してください");
      EXPECT_TRUE(ReadFile(path) == log + kClientGame);
      EXPECT_EQ(ListFolder(dir.path()), Names{"mjscore.txt"});
      EXPECT_EQ(taken.size(), 0u);
    }
  }
}

// A save killed between putting the log aside and renaming the new file to
// its name leaves the name empty: the next look at the log or read of it
// puts it back (as does the next process's first save into its folder,
// before it clears leftovers away), unless a file took the name meanwhile.
TEST(SaveCalls, AWindowsSwapCutShortIsUndone) {
  struct Killed {};
  const std::string log = loggen::GeneratedLog(20);
  const std::string done = RenamedQuietly(log);
  for (const bool by_read : {true, false}) {
    SCOPED_TRACE(by_read ? "by a look at it" : "by an operation that reads it");
    TempDir dir;
    const std::string path = dir / "mjscore.txt";
    WriteFile(path, log);
    WriteFile(dir / "other.txt", log);
    textlog::SetSwapStepHookForTesting([](textlog::SwapStep step) {
      if (step == textlog::SwapStep::kAside) throw Killed{};
    });
    RecordingSink sink;
    EXPECT_THROW(pokunari::ReplaceHandleName("a", "b", path, path, sink), Killed);
    textlog::SetSwapStepHookForTesting(nullptr);
    Names left = ListFolder(dir.path());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].rfind(textlog::kTempPrefix, 0), 0u);
    EXPECT_EQ(left[1], "other.txt");
    if (by_read) {
      EXPECT_TRUE(textlog::FileExists(path));
      EXPECT_TRUE(ReadFile(path) == log);
    } else {
      pokunari::ReplaceHandleName("a", "b", path, path, sink);
      EXPECT_TRUE(ReadFile(path) == done);
    }
    EXPECT_EQ(ListFolder(dir.path()), (Names{"mjscore.txt", "other.txt"}));
  }
}

// On FAT and exFAT (asked through the volume question, which then also
// gives a file another index with each new name, as FAT may), a log put
// aside by a swap is known by what a rename keeps: a log saved in place
// there is not taken for another file, one renamed over it or rewritten
// is, and every call of the saves fails in turn as on NTFS.
TEST(SaveCalls, OnFatAFileIsKnownByWhatARenameKeeps) {
  TempDir dir;
  const std::string path = dir / "mjscore.txt";
  WriteFile(path, "a log\r\n");
  textlog::SetFileSystemNameForTesting("FAT32");
  FileStamp before, after;
  ASSERT_TRUE(textlog::StampOfPath(path, &before));
  ASSERT_TRUE(MoveFileExW(textlog::Wide(path).c_str(), textlog::Wide(dir / "a much longer name than before.txt").c_str(), 0));
  ASSERT_TRUE(textlog::StampOfPath(dir / "a much longer name than before.txt", &after));
  EXPECT_FALSE(before.renames_keep_index);
  EXPECT_FALSE(after.SameFile(before));  // as a rename may do there
  EXPECT_TRUE(after.MaybeSameFileRenamed(before));
  textlog::SetFileSystemNameForTesting("");
  ASSERT_TRUE(textlog::StampOfPath(dir / "a much longer name than before.txt", &after));
  EXPECT_TRUE(after.renames_keep_index);

  // The swap's checks, a client acting between the look and the swap.
  const std::string log = loggen::GeneratedLog(40);
  const std::string done = RenamedQuietly(log);
  enum class Client { kNone, kAppends, kRenamesACopyOver, kRewritesAByte };
  const struct {
    const char* what;
    Client client;
    bool refused;
  } cases[] = {
      {"nobody acts", Client::kNone, false},
      {"a game appended", Client::kAppends, false},
      {"another copy renamed over it", Client::kRenamesACopyOver, true},
      {"a byte rewritten", Client::kRewritesAByte, true},
  };
  textlog::SetFileSystemNameForTesting("exFAT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    OwnTrash trash(d / "data");
    WriteFile(d / "mjscore.txt", log);
    std::string client_left = log;
    bool acted = false;
    textlog::SetPlacementHookForTesting([&](textlog::ReplaceStep step) {
      if (step != textlog::ReplaceStep::kBeforeRename || c.client == Client::kNone || acted) return;
      acted = true;
      if (c.client == Client::kAppends) {
        Append(d / "mjscore.txt", kClientGame);
      } else if (c.client == Client::kRenamesACopyOver) {
        WriteFile(d / "copy.txt", "another log\r\n" + log);
        MoveFileExW(textlog::Wide(d / "copy.txt").c_str(), textlog::Wide(d / "mjscore.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
      } else {
        std::string changed = log;
        changed[100] = changed[100] == 'x' ? 'y' : 'x';
        WriteFile(d / "mjscore.txt", changed);
      }
      client_left = ReadFile(d / "mjscore.txt");
    });
    RecordingSink sink;
    std::string failure;
    try {
      pokunari::ReplaceHandleName("a", "b", d / "mjscore.txt", d / "mjscore.txt", sink);
    } catch (const textlog::Failure& f) {
      failure = f.message();
    }
    textlog::SetPlacementHookForTesting(nullptr);
    if (c.refused) {
      EXPECT_EQ(failure, "ファイル " + (d / "mjscore.txt") + " が処理中に書き換えられました。もう一度実行してください");
      EXPECT_TRUE(ReadFile(d / "mjscore.txt") == client_left);
    } else {
      EXPECT_EQ(failure, "");
      EXPECT_TRUE(ReadFile(d / "mjscore.txt") == done + (c.client == Client::kAppends ? kClientGame : ""));
    }
    EXPECT_EQ(ListFolder(d.path()), Names{"mjscore.txt"});
  }

  // (FAT has no hard links: where it could not swap, a save is refused.)
  EveryCallOfFourSavesFailsInTurn(false);
  AClientAppendsBeforeEveryCallInTurn(false);
  textlog::SetFileSystemNameForTesting("");
}
#endif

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

#ifndef _WIN32
// The files of a folder whose names start with `start`.
Names Starting(const std::string& folder, const std::string& start) {
  Names found;
  for (const std::string& name : ListFolder(folder)) {
    if (name.starts_with(start)) found.push_back(name);
  }
  return found;
}

// Runs `save` in a child process and kills it (SIGKILL) once it has waited
// for `wait_ms`: the wait it is in ends with the process.
void KillAfter(const std::function<void()>& save, int wait_ms, const std::function<void()>& meanwhile) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    try {
      save();
    } catch (...) {
    }
    _exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
  meanwhile();
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the save did not wait";
}

// A save that waits (for another pokunari's save of the log, or for a
// program that holds it open for writing) has made no named file yet:
// killed then, it leaves nothing behind, and the log as it was.
TEST(SaveCalls, ASaveKilledWhileItWaitsLeavesNothing) {
  const std::string log = loggen::GeneratedLog(30);
  for (const bool lock : {true, false}) {
    const char* const what = lock ? "waiting for another save" : "waiting for a writer";
    TempDir dir;
    OwnTrash trash(dir / "data");
    const std::string path = dir / "mjscore.txt";
    WriteFile(path, log);
    std::intptr_t held = -1;
    if (lock) {
      ASSERT_TRUE(textlog::TryLockSaves(path, &held) && held >= 0) << what;
    }
    KillAfter(
        [&] {
          if (!lock) {
            // The program opens the log for writing right after the read.
            textlog::SetPlacementHookForTesting([&](textlog::ReplaceStep step) {
              static int writer = -1;
              if (step == textlog::ReplaceStep::kBeforeCheck && writer < 0) writer = open(path.c_str(), O_WRONLY | O_APPEND);
            });
          }
          RecordingSink sink;
          pokunari::ReplaceHandleName("a", "b", path, path, sink);
        },
        800, [&] { EXPECT_EQ(ListFolder(dir.path()), (Names{"mjscore.txt"})) << what << ": a named file while it waits"; });
    if (lock) textlog::UnlockSaves(held);
    EXPECT_EQ(ListFolder(dir.path()), (Names{"mjscore.txt"})) << what;
    EXPECT_TRUE(ReadFile(path) == log) << what;
  }
}

// A save's file that no process holds goes to the trash under its
// target's dated name: a new file never put in place as "NAME (pokunari
// ... 途中).EXT", an old log that came out of its swap as the old log's own
// dated name; where no trash takes them (here a bind mount: the trash's
// rename fails across mounts), they are kept beside the target under those
// names, and the user is told where.
TEST(SaveCalls, ALeftoverGoesUnderItsTargetsDatedName) {
  for (const bool trash_takes : {true, false}) {
    if (!trash_takes && geteuid() != 0) continue;  // a bind mount needs root
    TempDir dir;
    OwnTrash trash(dir / "data");
    std::string folder = dir.path();
    if (!trash_takes) {
      testing_support::MakeFolder(dir / "real");
      testing_support::MakeFolder(dir / "seen");
      ASSERT_EQ(mount((dir / "real").c_str(), (dir / "seen").c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
      folder = dir / "seen";
    }
    const std::string target = folder + "/mjscore.txt";
    WriteFile(target, loggen::GeneratedLog(10));
    WriteFile(folder + "/new", "the unfinished new log\r\n");
    FileStamp stamp;
    ASSERT_EQ(textlog::KindOf(folder + "/new", &stamp), textlog::FileKind::kRegular);
    ASSERT_EQ(std::rename((folder + "/new").c_str(), textlog::SaveFileName(target, stamp.index).c_str()), 0);
    WriteFile(textlog::SaveFileName(target, ~stamp.index), "the old log\r\n");  // another file's
    textlog::TakeKeptNotes();
    RecordingSink sink;
    pokunari::ReplaceHandleName("a", "b", target, folder + "/out.txt", sink);
    const Names notes = textlog::TakeKeptNotes();
    Names beside = Starting(folder, "mjscore (pokunari ");
    Names trashed = Exists(dir / "data/Trash/files") ? Starting(dir / "data/Trash/files", "mjscore (pokunari ") : Names{};
    const std::string where = trash_takes ? dir / "data/Trash/files" : folder;
    const Names& found = trash_takes ? trashed : beside;
    std::string unfinished_name, old_name;
    for (const std::string& name : found) {
      (name.find(" 途中)") != std::string::npos ? unfinished_name : old_name) = name;
    }
    const std::string what = trash_takes ? "into the trash" : "kept beside";
    const std::string unfinished_bytes = unfinished_name.empty() ? "" : ReadFile(where + "/" + unfinished_name);
    const std::string old_bytes = old_name.empty() ? "" : ReadFile(where + "/" + old_name);
    const Names listed = ListFolder(folder);
    if (!trash_takes) umount2((dir / "seen").c_str(), MNT_DETACH);
    ASSERT_EQ(found.size(), 2u) << what << testing::PrintToString(listed);
    EXPECT_EQ(unfinished_name.size(), std::string("mjscore (pokunari 2026-12-17 214625 途中).txt").size()) << unfinished_name;
    EXPECT_TRUE(unfinished_name.ends_with(" 途中).txt")) << unfinished_name;
    EXPECT_EQ(old_name.size(), std::string("mjscore (pokunari 2026-12-17 214625).txt").size()) << old_name;
    EXPECT_TRUE(unfinished_bytes == "the unfinished new log\r\n") << what;
    EXPECT_TRUE(old_bytes == "the old log\r\n") << what;
    EXPECT_EQ(notes.size(), trash_takes ? 0u : 2u) << what;
    for (const std::string& note : notes) EXPECT_NE(note.find(" として残しました"), std::string::npos) << note;
  }
}

// A save killed (SIGKILL) at a random moment of its carry-over, while the
// program that opened the log before the swap keeps writing to the old log
// and another appends to the new one by name: the next save into the folder
// finishes the carry-over first, so that every game is in the log exactly
// once, and nothing is left beside it. Half the runs are killed by the
// clock, half right before a call drawn at random among the 60 after the
// swap (between a piece's record and its append, say). In every other pair
// of runs the program appending by name stays away until the kill: a game
// by name that reaches the new log before the old log's late bytes makes
// the save put the log back and end on its own, and the kill would then
// come too late to fall in a carry-over.
// POKUNARI_CARRY_KILL_RUNS sets the number of runs (tests/hostile/races.py
// runs hundreds); each prints what it left.
TEST(SaveCalls, AKillDuringTheCarryOverLosesNoGame) {
  const std::string log = loggen::GeneratedLog(40);
  std::mt19937 random(std::random_device{}());
  const char* const asked = std::getenv("POKUNARI_CARRY_KILL_RUNS");
  const int runs = asked ? std::atoi(asked) : 12;
  std::map<std::string, int> counts;
  for (int run = 0; run < runs; ++run) {
    TempDir dir;
    OwnTrash trash(dir / "data");
    const std::string path = dir / "mjscore.txt";
    WriteFile(path, log);
    int to_parent[2], to_child[2];
    ASSERT_EQ(pipe(to_parent), 0);
    ASSERT_EQ(pipe(to_child), 0);
    const bool at_a_call = run % 2 == 1;
    const int call = 1 + static_cast<int>(random() % 60);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      textlog::SetPlacementHookForTesting([&](textlog::ReplaceStep step) {
        char c = 0;
        if (step == textlog::ReplaceStep::kBeforeRename) {
          // The program opens the log right before the swap.
          if (write(to_parent[1], "o", 1) != 1 || read(to_child[0], &c, 1) != 1) _exit(2);
        }
        if (step == textlog::ReplaceStep::kAfterRename && write(to_parent[1], "s", 1) != 1) _exit(2);
      });
      FaultyFiles files;
      if (at_a_call) {
        files.calls.act_after = "Swap";
        files.calls.act_later = call;
        files.calls.act = [] { raise(SIGKILL); };
      }
      textlog::UseFiles use(files);
      RecordingSink sink;
      try {
        pokunari::ReplaceHandleName("a", "b", path, path, sink);
      } catch (...) {
      }
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);
    const int writer = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(to_child[1], "g", 1), 1);
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);  // swapped
    Names games;
    const auto game = [&](bool by_name) {
      const std::string bytes = "===== game " + std::to_string(games.size()) + (by_name ? " by name" : "") + "\r\nplay\r\n";
      games.push_back(bytes);
      if (by_name) {
        Append(path, bytes);
      } else {
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      }
    };
    const bool names_meanwhile = run % 4 >= 2;
    const auto kill_at = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 300000);
    for (int n = 0; std::chrono::steady_clock::now() < kill_at; ++n) {
      game(names_meanwhile && n % 7 == 3);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    if (!at_a_call) kill(child, SIGKILL);
    int status = 0;
    for (int n = 0; waitpid(child, &status, WNOHANG) == 0; ++n) {
      game(names_meanwhile && n % 7 == 3);  // until the call drawn comes
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
      if (n == 3000) kill(child, SIGKILL);
    }
    const bool killed = WIFSIGNALED(status);
    const Names carrying = Starting(dir.path(), ".pokunari-carry-");
    std::string left = killed ? "killed" : "not killed";
    if (!carrying.empty()) {
      // ".pokunari-carry-" COUNT "." AT "." PIECE "-" ...
      const std::string& name = carrying[0];
      const bool piece = !name.substr(0, name.find('-', 16)).ends_with(".0");
      left += piece ? ", a piece under way" : ", a carry-over left";
    }
    if (!Starting(dir.path(), textlog::kTempPrefix).empty()) left += ", a save file left";
    ++counts[left];
    for (int n = 0; n < 5; ++n) game(n == 2);
    close(writer);
    for (int* end : {to_parent, to_child}) {
      close(end[0]);
      close(end[1]);
    }
    // The next save into the folder.
    RecordingSink sink;
    pokunari::ReplaceHandleName("a", "b", path, dir / "out.txt", sink);
    const std::string now = ReadFile(path);
    for (const std::string& bytes : games) {
      std::size_t count = 0;
      for (std::size_t at = now.find(bytes); at != std::string::npos; at = now.find(bytes, at + 1)) ++count;
      EXPECT_EQ(count, 1u) << "run " << run << ": " << bytes;
    }
    const bool clean = ListFolder(dir.path()) == Names{"data", "mjscore.txt", "out.txt"};
    EXPECT_TRUE(clean) << "run " << run << ": " << testing::PrintToString(ListFolder(dir.path()));
    if (!clean) ++counts["a leftover after the next save"];
  }
  for (const auto& [what, count] : counts) std::printf("carry-over kills: %s: %d\n", what.c_str(), count);
  EXPECT_GT(counts["killed, a carry-over left"] + counts["killed, a piece under way"], 0);
}

#endif

}  // namespace
