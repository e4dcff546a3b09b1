#include <gtest/gtest.h>

#include <random>

#include "tests/reference_ops.h"
#include "tests/test_support.h"
#include "textlog/failure.h"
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

TEST(LineReader, MatchesTheRulesOnRandomText) {
  std::mt19937 rng(7);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n', ' ', '=', '\x83'};
  TempDir dir;
  for (int round = 0; round < 20; ++round) {
    std::string bytes(static_cast<std::size_t>(rng() % (3 << 20)), ' ');
    for (char& c : bytes) c = alphabet[rng() % sizeof alphabet];
    if (round % 4 == 0) bytes[rng() % bytes.size()] = '\0';
    WriteFile(dir / "log.txt", bytes);
    ASSERT_TRUE(ReadAll(dir / "log.txt") == reference::Lines(bytes)) << "round " << round;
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

}  // namespace
