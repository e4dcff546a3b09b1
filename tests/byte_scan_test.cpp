// The vector byte searches against plain loops, in both their widths: the
// edges of the 16-, 32- and 64-byte steps are where such loops go wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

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

INSTANTIATE_TEST_SUITE_P(Widths, ByteScan, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Narrow" : "Widest"; });

}  // namespace
