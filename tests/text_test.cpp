#include <gtest/gtest.h>

#include "files/failure.h"
#include "files/file_system.h"
#include "tests/test_support.h"
#include "textlog/cp932.h"
#include "textlog/handle_name.h"
#include "textlog/text.h"

namespace {

using testing_support::Sj;
using textlog::Failure;

TEST(Find, PositionsAreOneBasedAndZeroMeansAbsent) {
  struct Case {
    std::string text, pattern;
    std::size_t want;
  } cases[] = {
      {"abcabc", "bc", 2},
      {"abc", "abc", 1},
      {"abc", "abcd", 0},
      {"abc", "", 0},
      {"", "a", 0},
      {"", "", 0},
      {"  ===== x", "===== ", 3},
      {Sj("ソ"), "\\", 2},  // the trail byte of ソ is 0x5C
  };
  for (const Case& c : cases) EXPECT_EQ(textlog::Find(c.text, c.pattern), c.want) << c.text << " / " << c.pattern;
}

TEST(Sub, BoundsRules) {
  struct Case {
    std::string text;
    long long from, count;
    std::string want;
  } cases[] = {
      {"abc", 3, 10, "c"}, {"abc", 4, 1, ""},  {"abc", 0, 2, ""},  {"abc", -5, 2, ""},
      {"abc", 1, -1, ""},  {"abc", 2, 0, ""},  {"abc", 1, 3, "abc"}, {"", 1, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(textlog::Sub(c.text, c.from, c.count), c.want) << c.from << "," << c.count;
}

TEST(DeleteInsert, BoundsRules) {
  struct DeleteCase {
    long long at, count;
    std::string want;
  } deletes[] = {{2, 9, "a"}, {1, 1, "bc"}, {0, 1, "abc"}, {4, 1, "abc"}, {2, 0, "abc"}, {2, -1, "abc"}, {3, 1, "ab"}};
  for (const DeleteCase& c : deletes) {
    std::string text = "abc";
    textlog::Delete(text, c.at, c.count);
    EXPECT_EQ(text, c.want) << c.at << "," << c.count;
  }
  struct InsertCase {
    std::string piece;
    long long at;
    std::string want;
  } inserts[] = {{"X", 9, "abcX"}, {"X", 4, "abcX"}, {"X", 1, "Xabc"}, {"X", 0, "Xabc"},
                 {"X", -3, "Xabc"}, {"X", 2, "aXbc"}, {"", 2, "abc"}};
  for (const InsertCase& c : inserts) {
    std::string text = "abc";
    textlog::Insert(text, c.piece, c.at);
    EXPECT_EQ(text, c.want) << c.at;
  }
  std::string empty;
  textlog::Delete(empty, 1, 1);
  textlog::Insert(empty, "X", 5);
  EXPECT_EQ(empty, "X");
}

TEST(ToInteger, AcceptedForms) {
  struct Case {
    std::string text;
    std::int32_t want;
  } cases[] = {
      {"0", 0},           {"10", 10},          {"007", 7},           {"+5", 5},
      {"-5", -5},         {"   42", 42},       {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},      {"$10", 16},          {"x1f", 31},
      {"X1F", 31},        {"0x10", 16},        {"0XfF", 255},        {"$FFFFFFFF", -1},
      {"$80000000", -2147483647 - 1},        {"  $7fffffff", 2147483647}, {"0x00000000001", 1},
  };
  for (const Case& c : cases) {
    EXPECT_NO_THROW(EXPECT_EQ(textlog::ToInteger(c.text), c.want) << c.text) << c.text;
  }
}

TEST(ToInteger, RejectedFormsNameTheWholeText) {
  const std::string cases[] = {
      "",   "   ",     "-",  "+",        "12 ",     " 1 2",        "2147483648", "-2147483649", "$",
      "0x", "$100000000", "-$10", "+0x1", "1.0",  "\t1",     Sj("１２"), "abc",        "1e3",  "0x1g",
      "99999999999999999999",
  };
  for (const std::string& text : cases) {
    try {
      textlog::ToInteger(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), "'" + textlog::Cp932ToUtf8(text) + "' は整数ではありません");
    }
  }
}

TEST(NumberText, PlainDecimal) {
  EXPECT_EQ(textlog::NumberText(0), "0");
  EXPECT_EQ(textlog::NumberText(12), "12");
  EXPECT_EQ(textlog::NumberText(-7), "-7");
}

TEST(HandleNameIsValid, TheEightForbiddenSequences) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"", true},
      {Sj("/未使用"), true},
      {Sj("abc,ﾃｽﾄ"), true},  // comma and half-width katakana are allowed
      {Sj("雀士"), true},
      {"a b", false},
      {"abc ", false},
      {Sj("a　b"), false},
      {"a\"b", false},
      {"a'b", false},
      {"a.b", false},
      {"a\\b", false},
      {"a<b", false},
      {"a>b", false},
      // Looked for at character starts only: a second byte 0x5C is no "\\".
      {Sj("ソ"), true},
      {Sj("ソラ"), true},
      {Sj("表示名"), true},
      {Sj("能登"), true},
      {Sj("十予") + "\x81\x5C", true},  // 0x5C the second byte of each
      {Sj("ソ\"ラ"), false},
      {Sj("ソ\\"), false},  // a backslash of its own after ソ
      {Sj("表 "), false},
      {Sj("能　"), false},
      {Sj("ｱ\\"), false},  // a half-width kana is one byte: the next one starts a character
      {Sj("ソ.ラ"), false},
      {Sj("ソ<"), false},
      {"\x83", true},  // a lead byte at the end
      {"a\nb", true},  // a line break is no forbidden sequence (and stands in no line)
  };
  for (const Case& c : cases) EXPECT_EQ(textlog::HandleNameIsValid(c.name), c.valid) << textlog::Cp932ToUtf8(c.name);
}

TEST(Cp932, LiteralsAndConversions) {
  EXPECT_EQ(Sj("："), "\x81\x46");
  EXPECT_EQ(Sj("　"), "\x81\x40");
  EXPECT_EQ(Sj("開始 "), "\x8a\x4a\x8e\x6e ");
  EXPECT_EQ(Sj("ﾃ"), "\xc3");
  EXPECT_EQ(textlog::Cp932ToUtf8(Sj("東風戦：ランキング卓")), "東風戦：ランキング卓");
  // A byte that does not decode shows as U+FFFD and decoding goes on.
  EXPECT_EQ(textlog::Cp932ToUtf8("a\x81\x20z"), "a\xEF\xBF\xBD z");
  // Byte 0x80 is no character to glibc; Windows' code page 932 makes it
  // U+0080. Each platform follows its own table.
#ifdef _WIN32
  EXPECT_EQ(textlog::Cp932ToUtf8("a\x80z"), "a\xC2\x80z");
#else
  EXPECT_EQ(textlog::Cp932ToUtf8("a\x80z"), "a\xEF\xBF\xBDz");
#endif
  EXPECT_EQ(textlog::Cp932ToUtf8("a\x81"), "a\xEF\xBF\xBD");
  EXPECT_FALSE(textlog::Utf8ToCp932("😀").has_value());
  EXPECT_FALSE(textlog::Utf8ToCp932("\xff").has_value());
  EXPECT_EQ(textlog::Utf8ToCp932("abc"), "abc");
}

// A path shown in a message: well-formed UTF-8 stays, each byte that starts
// no character becomes U+FFFD, and the text goes on behind it.
TEST(ShowableUtf8, KeepsCharactersAndMarksEachBadByte) {
  const std::string bad = "\xEF\xBF\xBD";
  const struct {
    std::string bytes, shown;
  } cases[] = {
      {"a\xffz", "a" + bad + "z"},
      {"\xE6\x97\xA5\xE6\x9C\xAC/\xC3\xB1/\xF0\x9F\x98\x80", "\xE6\x97\xA5\xE6\x9C\xAC/\xC3\xB1/\xF0\x9F\x98\x80"},
      {"\x83\x5C", bad + "\x5C"},                    // CP932 ソ: a stray continuation byte
      {"\xC0\xAF", bad + bad},                        // an overlong "/"
      {"\xED\xA0\x80", bad + bad + bad},             // a surrogate
      {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // past U+10FFFF
      {"x\xE6\x97", "x" + bad + bad},                 // a character cut short
  };
  for (const auto& c : cases) EXPECT_EQ(textlog::ShowableUtf8(c.bytes), c.shown) << c.bytes;
}

}  // namespace

// The extension test of the platform: byte for byte on Linux, in any letter
// case on Windows, whose file names ignore it.
TEST(HasExtension, AsTheSystemTellsNamesApart) {
#ifdef _WIN32
  const bool any_case = true;
#else
  const bool any_case = false;
#endif
  EXPECT_TRUE(textlog::HasExtension("a/p.txt", ".txt"));
  EXPECT_TRUE(textlog::HasExtension(".txt", ".txt"));
  EXPECT_FALSE(textlog::HasExtension("p.txt.bak", ".txt"));
  EXPECT_FALSE(textlog::HasExtension("txt", ".txt"));
  EXPECT_FALSE(textlog::HasExtension("", ".txt"));
  EXPECT_FALSE(textlog::HasExtension("p_txt", ".txt"));
  for (const char* path : {"P.TXT", "p.Txt", "C:\\dir\\P.tXt"}) EXPECT_EQ(textlog::HasExtension(path, ".txt"), any_case) << path;
}
