// Files larger than the save buffer go out through the writer thread: the
// bytes, their order and what stays on disk must be as for a small file.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <random>
#include <string>

#include "tests/test_support.h"
#include "textlog/atomic_file.h"
#include "textlog/failure.h"
#include "textlog/memory_files.h"
#include "textlog/text_window.h"

namespace {

using testing_support::ListFolder;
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

// Files in memory (for the fuzzers) behave as files on disk do: the bytes
// of any size, the target replaced only at the commit, a failed save
// leaving the earlier bytes, the window reading them chunk by chunk.
#ifdef _WIN32
// Windows' own failure: another program holds the target open without
// sharing it. The save fails at the replace, naming the target; the target
// keeps its bytes and no temporary file stays.
TEST(AtomicFile, TargetHeldOpenByAnotherProgram) {
  TempDir dir;
  WriteFile(dir / "held.txt", "earlier\r\n");
  const std::string path = dir / "held.txt";
  std::wstring wide(path.begin(), path.end());  // an ASCII path
  HANDLE held = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  {
    AtomicFile file(path);
    file.Write("new\r\n");
    try {
      file.Commit();
      ADD_FAILURE() << "replaced a file held open";
    } catch (const textlog::Failure& f) {
      EXPECT_EQ(f.message(), "ファイル " + path + " を作成できません");
    }
  }
  CloseHandle(held);
  EXPECT_EQ(ReadFile(path), "earlier\r\n");
  EXPECT_EQ(ListFolder(dir.path()), Names{"held.txt"});
}
#endif

TEST(MemoryFiles, SaveAndReadAsOnDisk) {
  textlog::MemoryFiles memory;
  memory.files["out.txt"] = "earlier";
  std::string expected;
  {
    AtomicFile file("out.txt");
    expected = WriteMixed(file, 3 * AtomicFile::kBufferSize, 7);
    file.StartCommit();
    EXPECT_EQ(memory.files.at("out.txt"), "earlier");
    file.FinishCommit();
  }
  EXPECT_TRUE(memory.files.at("out.txt") == expected);
  {
    AtomicFile file("folder/");
    file.Write("dropped");
    EXPECT_THROW(file.Commit(), textlog::Failure);
  }
  {
    AtomicFile file("out.txt");
    file.Write("dropped");
  }
  EXPECT_TRUE(memory.files.at("out.txt") == expected);

  textlog::TextWindow::SetChunkForTesting(1000);
  textlog::TextWindow window("out.txt");
  EXPECT_EQ(window.Limit(), 1000u);
  while (window.Extend(window.Limit())) {
  }
  EXPECT_EQ(window.Limit(), expected.size());
  textlog::TextWindow::SetChunkForTesting(0);
  EXPECT_THROW(textlog::TextWindow("none.txt"), textlog::Failure);
}

}  // namespace
