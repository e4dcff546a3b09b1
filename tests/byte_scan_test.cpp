// The vector byte searches against plain loops, in both their widths: the
// edges of the 16-, 32- and 64-byte steps are where such loops go wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/reference_ops.h"
#include "textlog/byte_scan.h"

namespace {

std::size_t PlainFindCrOrLf(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] != '\r' && s[i] != '\n') ++i;
  return i;
}

std::size_t PlainFindMarker(std::string_view s) {
  const std::size_t at = s.find("===== ");
  return at == std::string_view::npos ? s.size() : at;
}

bool PlainIsCrLfClean(std::string_view s) {
  if (s.size() < 2 || !s.ends_with("\r\n")) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')) return false;
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
  }
  return true;
}

std::size_t PlainFindBytes(std::string_view s, std::string_view pattern) {
  const std::size_t at = s.find(pattern);
  return at == std::string_view::npos ? s.size() : at;
}

// The character rule written plainly: each line on its own.
bool PlainContainsAtCharacterStart(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return false;
  for (const std::string& line : reference::Lines(std::string(text))) {
    if (reference::AtCharacterStart(line, pattern)) return true;
  }
  return false;
}

void ExpectSameAsPlain(std::string_view s) {
  const char* begin = s.data();
  const char* end = begin + s.size();
  for (const char c : {'\0', '\r', '\x93'}) {
    EXPECT_EQ(static_cast<std::size_t>(textlog::FindByte(begin, end, c) - begin), std::min(s.find(c), s.size())) << s;
  }
  EXPECT_EQ(static_cast<std::size_t>(textlog::FindCrOrLf(begin, end) - begin), PlainFindCrOrLf(s)) << s;
  EXPECT_EQ(static_cast<std::size_t>(textlog::FindMarker(begin, end) - begin), PlainFindMarker(s)) << s;
  EXPECT_EQ(textlog::IsCrLfClean(s), PlainIsCrLfClean(s)) << s;
}

class ByteScan : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { textlog::UseNarrowScansForTesting(GetParam()); }
  void TearDown() override { textlog::UseNarrowScansForTesting(false); }
};

TEST_P(ByteScan, StepEdges) {
  for (std::size_t pad = 0; pad < 80; ++pad) {
    const std::string p(pad, 'a');
    for (const std::string& s : {
             p + "===== x",          // a marker after `pad` bytes
             p + "=====\r\n",        // a header's closing run: no marker
             p + "====== x",         // the marker begins one byte in
             p + "==== ===== ",      // a near miss, then the marker at the end
             p + "=====",            // cut before its space
             p + "\r\n" + p + "\r\n",
             p + "\r\r\n",           // a lone CR right before a CR LF
             p + "\n\r\n",           // a lone LF
             p + "\r",               // a CR as the last byte
             p + "\r\n\n",
             p + std::string(1, '\0'),  // a NUL as the last byte
             p + '\x93' + p,
         }) {
      ExpectSameAsPlain(s);
    }
  }
}

TEST_P(ByteScan, RandomText) {
  std::mt19937 rng(11);
  const char alphabet[] = {'=', '=', '=', ' ', '\r', '\n', 'a', '\x93', '\0'};
  for (int round = 0; round < 20000; ++round) {
    std::string s(rng() % 200, 'a');
    for (char& c : s) c = alphabet[rng() % sizeof alphabet];
    ExpectSameAsPlain(s);
    // Mostly clean runs, so that the clean check runs to its end.
    std::string clean;
    while (clean.size() < s.size()) clean += std::string(rng() % 70, 'x') + "\r\n";
    ExpectSameAsPlain(clean);
  }
}

void ExpectFindBytesAsPlain(std::string_view s, std::string_view pattern) {
  const char* begin = s.data();
  const char* end = begin + s.size();
  EXPECT_EQ(static_cast<std::size_t>(textlog::BytesSearch(pattern, s).In(begin, end) - begin), PlainFindBytes(s, pattern))
      << testing::PrintToString(std::string(s)) << " " << testing::PrintToString(std::string(pattern));
}

TEST_P(ByteScan, FindBytesAtStepEdges) {
  for (const std::string& pattern : std::vector<std::string>{"x", "xy", "x\x83\x5C", "abcdefgh", std::string(40, 'x') + "y"}) {
    for (std::size_t pad = 0; pad < 80; ++pad) {
      const std::string p(pad, 'a');
      for (const std::string& s : {
               p + pattern,                                       // at the very end
               p + pattern + "a",
               p + pattern.substr(0, pattern.size() - 1),         // cut by the end
               p + pattern.substr(0, pattern.size() - 1) + "a" + pattern,  // a near miss first
               p.substr(0, pad / 2) + pattern + p + pattern,      // the first of two
           }) {
        ExpectFindBytesAsPlain(s, pattern);
      }
    }
  }
}

TEST_P(ByteScan, FindBytesInRandomText) {
  std::mt19937 rng(23);
  const char alphabet[] = {'a', 'b', '\x83', '\x5C', '\r'};
  for (int round = 0; round < 20000; ++round) {
    std::string s(rng() % 200, 'a'), pattern(rng() % 6 + 1, 'a');
    for (char& c : s) c = alphabet[rng() % 3 == 0 ? rng() % sizeof alphabet : 0];
    for (char& c : pattern) c = alphabet[rng() % sizeof alphabet];
    ExpectFindBytesAsPlain(s, pattern);
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, ByteScan, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Narrow" : "Widest"; });

// Where a keyword starts: at a character boundary of a line, never on the
// second byte of a double-byte character, never across lines.
TEST(ContainsAtCharacterStart, Cases) {
  struct Case {
    const char* what;
    std::string text, pattern;
    bool found;
  } cases[] = {
      {"plain", "ab\r\ncde\r\n", "cd", true},
      {"at the very start", "cde", "cd", true},
      {"at the very end, no break", "ab\r\ncd", "cd", true},
      {"empty pattern", "abc", "", false},
      {"empty text", "", "a", false},
      {"ソ holds no backslash", "\x83\x5C\r\n", "\x5C", false},
      {"a backslash of its own after ソ", "\x83\x5C\x5C", "\x5C", true},
      {"ソ itself", "a\x83\x5C", "\x83\x5C", true},
      // ャ (83 83) then A: 83 41 (ア) stands at its second byte.
      {"across a character boundary", "\x83\x83" "A", "\x83" "A", false},
      {"after the pair", "\x83\x83\x83" "A", "\x83" "A", true},
      // The pair's second byte need not be a usual one: a lead byte takes
      // any byte of its line along.
      {"a space taken as a second byte", "\x83 x", " x", false},
      {"after a line ending in a lead byte", "\x83\r\nx", "x", true},
      {"a lone CR ends a line too", "\x83\rx", "x", true},
      {"never across lines", "ab\r\ncd", "b\r\nc", false},
      {"a pattern holding an LF", "ab\ncd", "b\nc", false},
      // Long runs of second-byte-looking bytes: the walk starts at the line.
      {"even run of pairs", "\x82\xA0\x82\xA0\x82\xA0\x82\xA0", "\xA0\x82", false},
      {"odd start in a run", "\x82\x82\x82\x82\x82\x82", "\x82\x82\x82", true},
      {"first hit on a second byte, second at a boundary", "\x82\x82\x82 \x82\x82", "\x82\x82", true},
      {"every hit on a second byte", "x\x82\xA0\x82\xA0\x82\xA0\x82", "\xA0\x82", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textlog::ContainsAtCharacterStart(c.text, c.pattern), c.found) << c.what;
    EXPECT_EQ(PlainContainsAtCharacterStart(c.text, c.pattern), c.found) << c.what << " (the plain rule)";
  }
}

// Text of lead bytes, second bytes, spaces and line breaks: hits on second
// bytes and boundaries found after long runs.
TEST(ContainsAtCharacterStart, RandomTextAsThePlainRule) {
  std::mt19937 rng(5);
  const char alphabet[] = {'\x83', '\x83', '\x5C', '\x82', '\xA0', 'A', ' ', '\r', '\n'};
  for (int round = 0; round < 50000; ++round) {
    std::string s(rng() % 120, 'a'), pattern(rng() % 4 + 1, 'a');
    for (char& c : s) c = alphabet[rng() % sizeof alphabet];
    for (char& c : pattern) c = alphabet[rng() % (sizeof alphabet - 2)];  // no line break
    ASSERT_EQ(textlog::ContainsAtCharacterStart(s, pattern), PlainContainsAtCharacterStart(s, pattern))
        << testing::PrintToString(s) << " " << testing::PrintToString(pattern);
  }
}

}  // namespace
