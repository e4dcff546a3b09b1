// Files larger than the save buffer go out through the writer thread: the
// bytes, their order and what stays on disk must be as for a small file.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

#include "files/file_system.h"
#include "files/windows_text.h"
#include "operations/split_by_count.h"
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "bench/loggen.h"
#include "files/atomic_file.h"
#include "files/failure.h"
#include "files/in_place_guard.h"
#include "files/file_system.h"
#include "files/memory_files.h"
#include "files/text_window.h"
#include "operations/replace_handle_name.h"
#include "tests/test_support.h"

namespace {

using testing_support::ListFolder;
using testing_support::MakeFolder;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using textlog::AtomicFile;
using Names = std::vector<std::string>;

// Writes about `size` bytes in pieces of every kind (single bytes, lines,
// pieces across a buffer's end, pieces larger than a buffer); returns them.
std::string WriteMixed(AtomicFile& file, std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string expected;
  while (expected.size() < size) {
    switch (rng() % 4) {
      case 0: {
        const std::string line(rng() % 100, static_cast<char>('a' + rng() % 26));
        file.WriteLine(line);
        expected += line + "\r\n";
        break;
      }
      case 1: {
        const std::string piece(1, static_cast<char>(rng()));
        file.Write(piece);
        expected += piece;
        break;
      }
      case 2: {
        const std::string piece(rng() % 70000, static_cast<char>('A' + rng() % 26));
        file.Write(piece);
        expected += piece;
        break;
      }
      default: {
        const std::string piece(AtomicFile::kBufferSize + rng() % 1000, static_cast<char>('0' + rng() % 10));
        file.Write(piece);
        expected += piece;
        break;
      }
    }
  }
  return expected;
}

TEST(AtomicFile, LargeFilesComeOutWhole) {
  TempDir dir;
  WriteFile(dir / "out.txt", "earlier\r\n");
  for (std::size_t size : {std::size_t{10}, AtomicFile::kBufferSize - 1, 7 * AtomicFile::kBufferSize + 3}) {
    AtomicFile file(dir / "out.txt");
    const std::string expected = WriteMixed(file, size, static_cast<unsigned>(size));
    file.Commit();
    EXPECT_TRUE(ReadFile(dir / "out.txt") == expected) << size;
    EXPECT_EQ(ListFolder(dir.path()), (Names{"out.txt"}));
  }
}

// Runs of a log copied by their place in its file (AtomicFile::Copy),
// between writes, forward and back, on disk and in memory, small enough to
// be copied at once and large enough for the writer thread; a copy not
// taken is written by the caller, as the operations do.
TEST(AtomicFile, CopiesFromALogComeOutInTheirPlace) {
  // Copied wherever the system can (in memory always).
  AtomicFile::SetCopyAtLeastForTesting(testing_support::kSystemCopies ? 16 << 10 : 0);
  std::mt19937 rng(36);
  std::string log;
  while (log.size() < 5'000'000) log += "line " + std::to_string(rng()) + "\r\n";
  for (const bool in_memory : {false, true}) {
    for (const std::size_t size : {std::size_t{100'000}, std::size_t{12'000'000}}) {
      const std::string what = std::string(in_memory ? "in memory, " : "on disk, ") + std::to_string(size);
      TempDir dir;
      textlog::MemoryFiles memory;
      std::optional<textlog::UseFiles> use;
      if (in_memory) use.emplace(memory);
      const std::string in = in_memory ? "log.txt" : dir / "log.txt";
      const std::string out = in_memory ? "out.txt" : dir / "out.txt";
      if (in_memory) {
        memory.Put(in, log);
      } else {
        WriteFile(in, log);
      }
      textlog::TextWindow window(in);
      std::string expected;
      int copied = 0;
      {
        AtomicFile file(out);
        while (expected.size() < size) {
          if (rng() % 3 == 0) {
            const std::string piece(rng() % 5000, static_cast<char>('a' + rng() % 26));
            file.Write(piece);
            expected += piece;
            continue;
          }
          const std::size_t begin = rng() % log.size();
          const std::size_t end = std::min(log.size(), begin + rng() % (rng() % 2 ? 40'000 : 3'000'000));
          if (file.Copy(window, begin, end)) {
            ++copied;
          } else {
            file.Write(std::string_view(log).substr(begin, end - begin));
          }
          expected += log.substr(begin, end - begin);
        }
        file.Commit();
      }
      const std::string got = in_memory ? memory.Bytes(out) : ReadFile(out);
      EXPECT_TRUE(got == expected) << what;
      if (in_memory || testing_support::kSystemCopies) {
        EXPECT_GT(copied, 0) << what;
      }
    }
  }
  AtomicFile::SetCopyAtLeastForTesting(0);
}

// A log cut short before its runs are copied: the save fails as for a log
// rewritten while it was read, and leaves the earlier file.
TEST(AtomicFile, ACopyFromALogCutShortFails) {
  if (!textlog::CopyRangePays()) GTEST_SKIP() << "the system copies no runs of a log on disk";
  for (const std::size_t run : {std::size_t{50'000}, std::size_t{3'000'000}}) {
    TempDir dir;
    WriteFile(dir / "log.txt", std::string(4'000'000, 'x'));
    WriteFile(dir / "out.txt", "earlier\r\n");
    textlog::TextWindow window(dir / "log.txt");
    std::string message;
    try {
      AtomicFile file(dir / "out.txt");
      file.Write("first\r\n");
      std::filesystem::resize_file(dir / "log.txt", 920'000);
      EXPECT_TRUE(file.Copy(window, 900'000, 900'000 + run));
      file.Commit();
    } catch (const textlog::Failure& f) {
      message = f.message();
    }
    EXPECT_NE(message.find(" が処理中に書き換えられました"), std::string::npos) << run << ": " << message;
    EXPECT_EQ(ReadFile(dir / "out.txt"), "earlier\r\n") << run;
    EXPECT_EQ(ListFolder(dir.path()), (Names{"log.txt", "out.txt"})) << run;
  }
}

// A file whose commit has started while the next one is written, as the
// split by count does with its pieces.
TEST(AtomicFile, TwoFilesInFlight) {
  TempDir dir;
  AtomicFile a(dir / "a.txt");
  const std::string a_bytes = WriteMixed(a, 5 * AtomicFile::kBufferSize, 1);
  a.StartCommit();
  AtomicFile b(dir / "b.txt");
  const std::string b_bytes = WriteMixed(b, 4 * AtomicFile::kBufferSize, 2);
  b.StartCommit();
  a.FinishCommit();
  b.FinishCommit();
  EXPECT_TRUE(ReadFile(dir / "a.txt") == a_bytes);
  EXPECT_TRUE(ReadFile(dir / "b.txt") == b_bytes);
  EXPECT_EQ(ListFolder(dir.path()), (Names{"a.txt", "b.txt"}));
}

TEST(AtomicFile, DroppedWithoutCommitLeavesTheEarlierFile) {
  TempDir dir;
  WriteFile(dir / "out.txt", "earlier\r\n");
  {
    AtomicFile file(dir / "out.txt");
    WriteMixed(file, 6 * AtomicFile::kBufferSize, 3);
  }
  {
    AtomicFile file(dir / "out.txt");
    WriteMixed(file, 6 * AtomicFile::kBufferSize, 4);
    file.StartCommit();
  }
  EXPECT_EQ(ReadFile(dir / "out.txt"), "earlier\r\n");
  EXPECT_EQ(ListFolder(dir.path()), (Names{"out.txt"}));
}

#ifdef _WIN32
// Windows' own troubles: another program (a virus scanner, an indexer, a
// cloud-sync client) holding a file open without sharing it for a moment,
// and file attributes.

using textlog::Wide;

// hold_file.exe holding `path` for `ms` milliseconds; constructed once it
// holds the file.
class Holder {
 public:
  Holder(const std::string& path, int ms, bool write = false) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE said = nullptr, say = nullptr;
    if (!CreatePipe(&said, &say, &inherit, 0)) return;
    SetHandleInformation(said, HANDLE_FLAG_INHERIT, 0);
    std::wstring command = L"\"" + Wide(POKUNARI_HOLD_FILE) + L"\" \"" + Wide(path) + L"\" " + std::to_wstring(ms) + (write ? L" write" : L"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = say;
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      process_ = process.hProcess;
    }
    CloseHandle(say);
    char word[4];
    DWORD n = 0;
    holding_ = process_ && ::ReadFile(said, word, sizeof word, &n, nullptr) && n == 4 &&
               std::string_view(word, 4) == "held";
    CloseHandle(said);
  }
  ~Holder() { Stop(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool holding() const { return holding_; }
  // Lets go of the file at once.
  void Stop() {
    if (!process_) return;
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
  }

 private:
  HANDLE process_ = nullptr;
  bool holding_ = false;
};

// The path as Windows spells it.
std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); }

void SetAttributesOf(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(), attributes)) << path;
}

constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A save over a file another program holds: a hold of a moment is waited
// out and the save lands; one that outlasts the waiting fails naming the
// target, which keeps its bytes. Either way no temporary file stays and the
// target keeps its attributes.
TEST(WindowsFiles, SaveOverAFileAnotherProgramHolds) {
  const struct {
    int hold_ms;
    DWORD attributes;
    bool lands;
  } cases[] = {
      {150, FILE_ATTRIBUTE_NORMAL, true},
      {150, FILE_ATTRIBUTE_HIDDEN, true},
      {5000, FILE_ATTRIBUTE_NORMAL, false},
      {5000, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hold_ms << " ms, attributes " << c.attributes);
    TempDir dir;
    const std::string path = Backslashed(dir / "held.txt");
    WriteFile(path, "earlier\r\n");
    SetAttributesOf(path, c.attributes);
    Holder holder(path, c.hold_ms);
    ASSERT_TRUE(holder.holding());
    std::string failure;
    try {
      AtomicFile file(path);
      file.Write("new\r\n");
      file.Commit();
    } catch (const textlog::Failure& f) {
      failure = f.message();
    }
    holder.Stop();
    EXPECT_EQ(failure, c.lands ? "" : "ファイル " + path + " を作成できません");
    EXPECT_EQ(ReadFile(path), c.lands ? "new\r\n" : "earlier\r\n");
    EXPECT_EQ(ListFolder(dir.path()), Names{"held.txt"});
    EXPECT_EQ(AttributesOf(path) & kKept, c.attributes & kKept);
    SetAttributesOf(path, FILE_ATTRIBUTE_NORMAL);
  }
}

// A log rewritten in place while another program holds it open for writing
// (letting others delete and replace it, so that nothing else would stop
// the replace): what it writes later would go to the replaced file. A
// passing hold is waited out; a long one refuses, the log as it was.
TEST(WindowsFiles, InPlaceWhileAWriterHoldsTheLog) {
  for (const int hold_ms : {150, textlog::kWriterWaitMs + 3000}) {
    SCOPED_TRACE(hold_ms);
    TempDir dir;
    const std::string path = Backslashed(dir / "mjscore.txt");
    const std::string log = testing_support::Crlf(testing_support::RankingGames(3));
    WriteFile(path, log);
    Holder holder(path, hold_ms, true);
    ASSERT_TRUE(holder.holding());
    testing_support::RecordingSink sink;
    std::string failure;
    try {
      pokunari::ReplaceHandleName("a", "b", path, path, sink);
    } catch (const textlog::Failure& f) {
      failure = f.message();
    }
    holder.Stop();
    if (hold_ms < 1000) {
      EXPECT_EQ(failure, "");
    } else {
      EXPECT_EQ(failure, "ファイル " + path +
                             " を他のプログラムが書き込み用に開いています。東風荘などを閉じてからもう一度実行してください");
      EXPECT_EQ(ReadFile(path), log);
    }
    EXPECT_EQ(ListFolder(dir.path()), Names{"mjscore.txt"});
  }
}

// An input another program holds for a moment is read once it lets go;
// its stamp (which a save over it checks) can be had meanwhile.
TEST(WindowsFiles, ReadAFileAnotherProgramHoldsForAMoment) {
  TempDir dir;
  const std::string path = dir / "log.txt";
  WriteFile(path, testing_support::Crlf(testing_support::RankingGames(3)));
  textlog::FileStamp before, held;
  ASSERT_TRUE(textlog::StampOfPath(path, &before));
  Holder holder(path, 150);
  ASSERT_TRUE(holder.holding());
  EXPECT_TRUE(textlog::StampOfPath(path, &held));
  EXPECT_EQ(held, before);
  EXPECT_EQ(pokunari::CountGames(path), 3);
}

// A save keeps the attributes of the file it replaces; a read-only file is
// refused ("access denied"), as a plain write to it would be, and stays as
// it was.
TEST(WindowsFiles, SaveKeepsTheAttributes) {
  for (DWORD attributes : {DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_HIDDEN},
                           DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM},
                           DWORD{FILE_ATTRIBUTE_NORMAL}}) {
    SCOPED_TRACE(attributes);
    const bool refused = attributes & FILE_ATTRIBUTE_READONLY;
    TempDir dir;
    const std::string path = dir / "out.txt";
    WriteFile(path, "earlier\r\n");
    SetAttributesOf(path, attributes);
    std::string failure;
    std::error_code reason;
    try {
      AtomicFile file(path);
      file.Write("new\r\n");
      file.Commit();
    } catch (const textlog::Failure& f) {
      failure = f.message();
      reason = f.reason();
    }
    EXPECT_EQ(failure, refused ? "ファイル " + path + " を作成できません" : "");
    EXPECT_EQ(reason.value(), refused ? ERROR_ACCESS_DENIED : 0);
    EXPECT_EQ(ReadFile(path), refused ? "earlier\r\n" : "new\r\n");
    EXPECT_EQ(AttributesOf(path) & kKept, attributes & kKept);
    EXPECT_EQ(ListFolder(dir.path()), Names{"out.txt"});
    SetAttributesOf(path, FILE_ATTRIBUTE_NORMAL);
  }
}

// A save keeps the DACL the file it replaces has of its own, and its
// creation time, as ReplaceFileW would, also where it swaps by a hard link
// and a rename.
TEST(WindowsFiles, SaveKeepsTheSecurityAndCreationTime) {
  TempDir dir;
  const std::string path = dir / "out.txt";
  WriteFile(path, "earlier\r\n");
  // Only the file's owner may read it, and the DACL inherits nothing.
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;FR;;;BA)", SDDL_REVISION_1,
                                                                   &wanted, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted);
  if (SetNamedSecurityInfoW(Wide(path).data(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                            nullptr) != ERROR_SUCCESS) {
    LocalFree(wanted);
    GTEST_SKIP() << "this file system keeps no security";
  }
  LocalFree(wanted);
  const auto dacl_text = [](const std::string& p) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::wstring text;
    if (GetNamedSecurityInfoW(Wide(p).data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &sd) == ERROR_SUCCESS) {
      LPWSTR s = nullptr;
      if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &s, nullptr)) {
        text = s;
        LocalFree(s);
      }
      LocalFree(sd);
    }
    return textlog::Narrow(text);
  };
  const auto created = [](const std::string& p) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(Wide(p).c_str(), GetFileExInfoStandard, &data);
    return (static_cast<unsigned long long>(data.ftCreationTime.dwHighDateTime) << 32) | data.ftCreationTime.dwLowDateTime;
  };
  const std::string before = dacl_text(path);
  const unsigned long long born = created(path);
  Sleep(50);
  {
    AtomicFile file(path);
    file.Write("new\r\n");
    file.Commit();
  }
  EXPECT_EQ(ReadFile(path), "new\r\n");
  EXPECT_EQ(dacl_text(path), before);
  // Wine keeps no creation time of its own on a Linux file system.
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
    EXPECT_EQ(created(path), born);
  }
  EXPECT_NE(before, "");
}

// A file's stamp names it however its path is spelt, and tells it from
// another file and from itself grown.
TEST(WindowsFiles, Stamps) {
  TempDir dir;
  WriteFile(dir / "a.txt", "one\r\n");
  WriteFile(dir / "b.txt", "one\r\n");
  textlog::FileStamp a, a_spelt, a_open, b;
  const std::string spelt = Backslashed(dir / "A.TXT");
  ASSERT_TRUE(textlog::StampOfPath(dir / "a.txt", &a));
  ASSERT_TRUE(textlog::StampOfPath(spelt, &a_spelt));
  ASSERT_TRUE(textlog::StampOfPath(dir / "b.txt", &b));
  EXPECT_EQ(a, a_spelt);
  EXPECT_FALSE(a.SameFile(b));
  EXPECT_EQ(a.size, 5u);

  std::size_t size = 0;
  const int fd = textlog::OpenForReading(dir / "a.txt", &size);
  EXPECT_TRUE(textlog::StampOf(fd, &a_open));
  textlog::CloseFile(fd);
  EXPECT_EQ(a_open, a);

  WriteFile(dir / "a.txt", "one\r\ntwo\r\n");
  textlog::FileStamp grown;
  ASSERT_TRUE(textlog::StampOfPath(dir / "a.txt", &grown));
  EXPECT_TRUE(grown.SameFile(a));
  EXPECT_EQ(grown.size, 10u);
  EXPECT_FALSE(textlog::StampOfPath(dir / "none.txt", &grown));
}

// A folder's entries, the folder spelt as the folder part of a path is.
TEST(WindowsFiles, FolderEntries) {
  TempDir dir;
  WriteFile(dir / "a.txt", "");
  WriteFile(dir / "記録.txt", "");
  std::vector<std::string> spellings = {dir.path() + "/", Backslashed(dir.path() + "/"), ""};
  if (dir.path().size() > 2 && dir.path()[1] == ':') spellings.push_back(dir.path().substr(0, 2));  // "C:"
  wchar_t earlier[MAX_PATH];
  ASSERT_TRUE(GetCurrentDirectoryW(MAX_PATH, earlier));
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(dir.path()).c_str()));
  for (const std::string& folder : spellings) {
    std::vector<std::string> names = textlog::FolderEntries(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names{"a.txt", "記録.txt"})) << "'" << folder << "'";
  }
  SetCurrentDirectoryW(earlier);
  EXPECT_EQ(textlog::FolderEntries(dir / "none/"), Names{});
}
#endif

// Only the entries whose names begin so, in exactly that letter case (where
// the system matches a pattern regardless of case), on disk and in memory.
TEST(Files, FolderEntriesThatBegin) {
  TempDir dir;
  textlog::MemoryFiles memory;
  for (const char* name : {".pokunari-save-x", ".pokunari-carry-1", ".POKUNARI-save-y", ".pokunari", "a.pokunari-.txt"}) {
    WriteFile(dir / name, "");
    memory.Put(dir / name, "");
  }
  for (const bool in_memory : {false, true}) {
    std::optional<textlog::UseFiles> use;
    if (in_memory) use.emplace(memory);
    std::vector<std::string> names = textlog::FolderEntries(dir / "", ".pokunari-");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names{".pokunari-carry-1", ".pokunari-save-x"})) << in_memory;
    EXPECT_EQ(textlog::FolderEntries(dir / "", ".pokunari-save-x").size(), 1u) << in_memory;
    EXPECT_EQ(textlog::FolderEntries(dir / "", "none"), Names{}) << in_memory;
  }
}

// Files in memory (for the fuzzers) behave as files on disk do: the bytes
// of any size, the target replaced only at the commit, a failed save
// leaving the earlier bytes, the window reading them chunk by chunk.
// A failure says what the system said, for logs and tests; the message stays
// the one the window shows.
// A save knows its target is one of its inputs however either is spelt,
// whether or not the file is there (another program may have taken it away
// for a moment).
TEST(FileSystem, SamePlaceHoweverSpelt) {
  TempDir dir;
  testing_support::MakeFolder(dir / "sub");
  WriteFile(dir / "a.txt", "log\r\n");
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {dir / "a.txt", dir / "a.txt", true},
      {dir / "a.txt", dir / "./a.txt", true},
      {dir / "a.txt", dir / "sub/../a.txt", true},
      {dir / "gone.txt", dir / "sub/../gone.txt", true},
      {dir / "a.txt", dir / "sub/a.txt", false},
      {dir / "a.txt", dir / "b.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(textlog::SamePlace(c.a, c.b), c.same) << c.a << " " << c.b;
  EXPECT_EQ(textlog::FullPathOf(dir / "sub/../a.txt"), textlog::FullPathOf(dir / "a.txt"));
  EXPECT_EQ(textlog::FullPathOf(dir / "./a.txt").find("/./"), std::string::npos);
}

TEST(Failures, CarryTheSystemsReason) {
  TempDir dir;
  MakeFolder(dir / "folder");
  const auto open_failure = [](const std::string& path) {
    try {
      textlog::TextWindow window(path);
    } catch (const textlog::Failure& f) {
      return f.reason();
    }
    return std::error_code();
  };
  const auto save_failure = [](const std::string& path) {
    try {
      AtomicFile file(path);
      file.Write("x");
      file.Commit();
    } catch (const textlog::Failure& f) {
      return f.reason();
    }
    return std::error_code();
  };
  EXPECT_EQ(open_failure(dir / "missing.txt"), std::errc::no_such_file_or_directory);
  // A folder named as the log is said to be one, on either system (Windows
  // refuses its open as "access denied"); named as the output, it is no
  // regular file to replace.
  EXPECT_EQ(open_failure(dir / "folder"), std::errc::is_a_directory);
  EXPECT_EQ(save_failure(dir / "missing/out.txt"), std::errc::no_such_file_or_directory);
  EXPECT_EQ(save_failure(dir / "folder"), textlog::NotARegularFile());
}

// The message the user reads: the failure's own text, then the system's
// reason in brackets where there is one, in Japanese for the common ones.
TEST(Failures, ShownWithTheSystemsReason) {
  const auto shown = [](std::error_code reason) { return textlog::Failure("ファイル a.txt を作成できません", reason).Shown(); };
  EXPECT_EQ(shown({}), "ファイル a.txt を作成できません");
  EXPECT_EQ(shown(std::make_error_code(std::errc::no_space_on_device)),
            "ファイル a.txt を作成できません（ディスクに空きがありません）");
  EXPECT_EQ(shown(std::make_error_code(std::errc::permission_denied)),
            "ファイル a.txt を作成できません（アクセスが拒否されました）");
  EXPECT_EQ(shown(textlog::NotARegularFile()), "ファイル a.txt を作成できません（通常のファイルではありません）");
  // A reason without a Japanese text: the system's own.
  const std::error_code other = std::make_error_code(std::errc::protocol_error);
  ASSERT_EQ(textlog::JapaneseReason(std::errc::protocol_error), nullptr);
  EXPECT_EQ(shown(other), "ファイル a.txt を作成できません（" + other.message() + "）");
  // Every common reason has a text of its own.
  for (const std::errc common :
       {std::errc::no_space_on_device, std::errc::permission_denied, std::errc::operation_not_permitted,
        std::errc::read_only_file_system, std::errc::file_too_large, std::errc::io_error, std::errc::filename_too_long,
        std::errc::no_such_file_or_directory, std::errc::file_exists, std::errc::device_or_resource_busy,
        std::errc::text_file_busy, std::errc::too_many_files_open, std::errc::too_many_files_open_in_system}) {
    EXPECT_NE(textlog::JapaneseReason(common), nullptr) << static_cast<int>(common);
  }
}

TEST(MemoryFiles, SaveAndReadAsOnDisk) {
  textlog::MemoryFiles memory;
  textlog::UseFiles use(memory);
  memory.Put("out.txt", "earlier");
  std::string expected;
  {
    AtomicFile file("out.txt");
    expected = WriteMixed(file, 3 * AtomicFile::kBufferSize, 7);
    file.StartCommit();
    EXPECT_EQ(memory.Bytes("out.txt"), "earlier");
    file.FinishCommit();
  }
  EXPECT_TRUE(memory.Bytes("out.txt") == expected);
  {
    AtomicFile file("folder/");
    file.Write("dropped");
    EXPECT_THROW(file.Commit(), textlog::Failure);
  }
  {
    AtomicFile file("out.txt");
    file.Write("dropped");
  }
  EXPECT_TRUE(memory.Bytes("out.txt") == expected);

  textlog::TextWindow::SetChunkForTesting(1000);
  textlog::TextWindow window("out.txt");
  EXPECT_EQ(window.Limit(), 1000u);
  while (window.Extend(window.Limit())) {
  }
  EXPECT_EQ(window.Limit(), expected.size());
  textlog::TextWindow::SetChunkForTesting(0);
  EXPECT_THROW(textlog::TextWindow("none.txt"), textlog::Failure);
}

// A save in memory goes the way one on disk goes: a rename in place is
// judged after its swap. A client that appends a game right before the swap
// finds it at the end of the new log, the log replaced in the trash; one that
// rewrites a byte of it then gets the log back as it left it, and the save
// fails.
TEST(MemoryFiles, ASaveInPlaceIsJudgedAfterItsSwap) {
  const std::string log = loggen::GeneratedLog(20);
  const std::string game =
      testing_support::Sj("===== 東風戦：ランキング卓 9卓 開始 2099/02/01 00:00 =====\r\n  [1] client\r\n");
  // A player's name in the log, as the first game's first seat shows it.
  const std::size_t seat = log.find("[1]") + 3;
  const std::string name = log.substr(seat, log.find(" R", seat) - seat);
  std::string renamed;
  {
    textlog::MemoryFiles memory;
    textlog::UseFiles use(memory);
    memory.Put("mjscore.txt", log);
    testing_support::RecordingSink sink;
    pokunari::ReplaceHandleName(name, "b", "mjscore.txt", "mjscore.txt", sink);
    renamed = memory.Bytes("mjscore.txt");
    ASSERT_TRUE(renamed != log);
  }
  struct Case {
    const char* what;
    std::function<void(textlog::MemoryFiles&)> client;  // at the swap
    bool fails;
  };
  const std::vector<Case> cases = {
      {"appends a game", [&](textlog::MemoryFiles& m) { m.Append("mjscore.txt", game); }, false},
      {"rewrites a byte",
       [&](textlog::MemoryFiles& m) {
         std::string bytes = m.Bytes("mjscore.txt");
         bytes[bytes.size() / 2] ^= 1;
         m.Put("mjscore.txt", bytes);
       },
       true},
  };
  for (const Case& c : cases) {
    textlog::MemoryFiles memory;
    textlog::UseFiles use(memory);
    memory.Put("mjscore.txt", log);
    std::string left;  // the log as the client left it
    AtomicFile::SetReplaceHookForTesting([&](AtomicFile::ReplaceStep step) {
      if (step != AtomicFile::ReplaceStep::kBeforeRename) return;
      c.client(memory);
      left = memory.Bytes("mjscore.txt");
    });
    testing_support::RecordingSink sink;
    std::string failure;
    try {
      pokunari::ReplaceHandleName(name, "b", "mjscore.txt", "mjscore.txt", sink);
    } catch (const textlog::Failure& f) {
      failure = f.message();
    }
    AtomicFile::SetReplaceHookForTesting(nullptr);
    EXPECT_EQ(memory.Names(), Names{"mjscore.txt"}) << c.what;
    const std::vector<textlog::MemoryFiles::Trashed> trash = memory.Trash();
    if (c.fails) {
      EXPECT_NE(failure.find("書き換えられました"), std::string::npos) << c.what << ": " << failure;
      EXPECT_TRUE(memory.Bytes("mjscore.txt") == left) << c.what;
      EXPECT_TRUE(trash.empty()) << c.what;
    } else {
      EXPECT_EQ(failure, "") << c.what;
      EXPECT_TRUE(memory.Bytes("mjscore.txt") == renamed + game) << c.what;
      ASSERT_EQ(trash.size(), 1u) << c.what;
      EXPECT_EQ(trash[0].original, "mjscore.txt");
      EXPECT_TRUE(trash[0].bytes == log + game) << c.what;
    }
  }
}

}  // namespace
