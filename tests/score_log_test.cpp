#include <gtest/gtest.h>

#include <random>

#include "files/failure.h"
#include "tests/reference_ops.h"
#include "tests/test_support.h"
#include "textlog/line_reader.h"
#include "textlog/score_log.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;
using textlog::Failure;

TEST(MarkerLine, ContainsAndBeginsTests) {
  EXPECT_TRUE(textlog::IsMarkerLine("===== x"));
  EXPECT_TRUE(textlog::IsMarkerLine("  ===== x"));
  EXPECT_FALSE(textlog::IsMarkerLine("=====x"));
  EXPECT_TRUE(textlog::BeginsWithMarker("===== x"));
  EXPECT_FALSE(textlog::BeginsWithMarker("  ===== x"));
  EXPECT_FALSE(textlog::BeginsWithMarker("===="));
}

std::vector<std::string> ReadAll(const std::string& path) {
  textlog::LineReader reader(path);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  EXPECT_EQ(reader.Count(), static_cast<long long>(lines.size()));
  return lines;
}

// Files larger than the reader's chunk, with line breaks and NULs on and
// around the chunk boundaries.
TEST(LineReader, ChunkBoundaries) {
  constexpr std::size_t kChunk = 1 << 20;
  const std::string a(kChunk - 1, 'a');
  const std::string cases[] = {
      a + "\r\nb",             // CR LF across the boundary
      a + "\rb",               // a lone CR as the chunk's last byte
      a + "\r",                // a CR as the file's last byte
      a + "x\r\nb",            // CR LF right after the boundary
      a + "\n\nb\r\r\n",
      std::string(5 * kChunk + 7, 'z') + "\r\nend",  // one line longer than several chunks
      a + "x" + std::string(1, '\0') + "gone\r\n",   // a NUL after the first chunk
      std::string(kChunk, '\n'),                      // a million empty lines
  };
  TempDir dir;
  for (const std::string& bytes : cases) {
    WriteFile(dir / "log.txt", bytes);
    EXPECT_TRUE(ReadAll(dir / "log.txt") == reference::Lines(bytes)) << bytes.size();
  }
}

// Random text through the real file layer at the reader's own chunk size,
// which the line fuzzer (files in memory of up to 16 KiB, read at most 4 KiB
// at a time) never reaches: logs of 1 to 3 MiB, whose line breaks, CR LF
// pairs and runs of empty lines fall on dozens of chunk boundaries; the
// last one ends at a NUL well inside it.
TEST(LineReader, MatchesTheRulesOnRandomText) {
  constexpr std::size_t kMiB = 1 << 20;
  std::mt19937 rng(7);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n', ' ', '=', '\x83'};
  struct Round {
    std::size_t size;
    bool nul;
  };
  const Round rounds[] = {{kMiB + 1, false}, {2 * kMiB + 4093, false}, {3 * kMiB - 1, true}};
  TempDir dir;
  for (const Round& round : rounds) {
    std::string bytes(round.size, ' ');
    for (char& c : bytes) c = alphabet[rng() % sizeof alphabet];
    if (round.nul) bytes[round.size - kMiB + rng() % (kMiB / 2)] = '\0';
    WriteFile(dir / "log.txt", bytes);
    ASSERT_TRUE(ReadAll(dir / "log.txt") == reference::Lines(bytes)) << round.size;
  }
}

TEST(LineReader, UnopenableFiles) {
  TempDir dir;
  for (const std::string& path : {dir / "missing.txt", dir.path(), std::string()}) {
    try {
      textlog::LineReader reader(path);
      ADD_FAILURE() << path;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), "ファイル " + path + " は開けません");
    }
  }
}

// Whether a log's last game is left open, by the log's last bytes: only a
// closing line followed by its empty line closes it.
TEST(ScoreLog, EndsInOpenGame) {
  using testing_support::Sj;
  const std::string header = Sj("===== 東風戦：ランキング卓 64卓 開始 2016/01/01 00:43 =====\r\n");
  const std::string players = Sj("  持点25000 [1]あなた R1500 [2]下家 R1500\r\n");
  const std::string closing = Sj("----- 64卓 終了 2016/01/01 00:47 -----\r\n");
  struct Case {
    std::string tail;
    bool open;
  };
  const Case cases[] = {
      {header + players + closing + "\r\n", false},
      {Sj("----- 64卓 終了 2016/01/01 00:47 -----\n\n"), false},  // LF alone
      {header + players + closing, true},                       // no empty line yet
      {header + players + closing + "\r", true},                // inside the line break
      {header + players, true},                                 // broken off, or being written
      {header + Sj("  東1局 0本場(リーチ0) 対面 2600\r\n\r\n"), true},  // after a hand's empty line
      {Sj("  ---- 試合結果 ----\r\n\r\n"), true},           // the results' heading closes nothing
      {"\r\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(textlog::EndsInOpenGame(c.tail), c.open) << c.tail;
}

}  // namespace
