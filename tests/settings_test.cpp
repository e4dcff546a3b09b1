/*
 * Checks how the split page's fields are written to a settings file and read back, working on real
 * files in a temporary folder. The tests produce the file with SaveSettings or write its lines by
 * hand, load it over default fields, then compare the fields or the raw bytes. The current time is
 * passed to the loader as a fixed value, so the period's end can be predicted. Failures come back
 * as text, which lets a test also look at what had been filled in before loading stopped.
 */
#include <gtest/gtest.h>

#include "files/failure.h"
#include "operations/settings.h"
#include "tests/test_support.h"

namespace {

using pokunari::SplitPageFields;
using testing_support::Crlf;
using testing_support::ReadFile;
using testing_support::Sj;
using testing_support::TempDir;
using testing_support::WriteFile;
using textlog::EncodeDate;
using textlog::EncodeTime;

// The time of day differs on purpose from the defaults' 17:19:17: a loaded end of 2026/12/15
// 17:19:17 proves that only the date comes from here.
const textlog::DateTime kToday = EncodeDate(2026, 12, 15) + EncodeTime(9, 30, 0);

class Settings : public testing::Test {
 protected:
  std::string path() const { return dir / "pokunari_1.txt"; }
  // Loads and returns the failure message, or "".
  std::string Load(SplitPageFields& fields) {
    // Only Failure is turned into text; another exception type escapes and fails the test. The
    // fields are passed by reference, so values set before the throw stay visible to the caller.
    try {
      pokunari::LoadSettings(path(), fields, kToday);
    } catch (const textlog::Failure& f) {
      return f.message();
    }
    return "";
  }
  // GoogleTest builds a new fixture object for each test, so no settings file carries over from
  // one test to the next.
  TempDir dir;
};

TEST_F(Settings, DefaultsAreThePagesBuiltInValues) {
  SplitPageFields fields = pokunari::DefaultSplitPageFields();
  EXPECT_EQ(fields.input_path, "c:\\Program Files\\MjTonpu\\mjscore.txt");
  EXPECT_EQ(fields.output_path, "c:\\WINDOWS\\ﾃﾞｽｸﾄｯﾌﾟ\\pokunari.txt");
  EXPECT_EQ(textlog::DateTimeText(fields.period_start), "2001/06/14 17:19:04");
  EXPECT_EQ(textlog::DateTimeText(fields.period_end), "2001/06/14 17:19:17");
  for (const std::string& name : fields.names) EXPECT_EQ(name, "/未使用");
  // No settings file: nothing changes.
  EXPECT_EQ(Load(fields), "");
  // Without a file even the end date stays at its default instead of moving to today.
  EXPECT_EQ(textlog::DateTimeText(fields.period_end), "2001/06/14 17:19:17");
}

// The fields are UTF-8; the file holds them in CP932.
TEST_F(Settings, RoundTripKeepsAllEightNamesAndThePickersTimes) {
  SplitPageFields saved = pokunari::DefaultSplitPageFields();
  saved.input_path = "/home/u/mjscore.txt";
  saved.output_path = "/home/u/出力.txt";
  // The file stores the start as a date only. The default 17:19:04 is kept here because loading
  // over default fields gives that same time back.
  saved.period_start = textlog::WithTimeOfDay(EncodeDate(2003, 2, 1), saved.period_start);
  for (int i = 0; i < 8; ++i) saved.names[static_cast<std::size_t>(i)] = "名前" + std::to_string(i);
  pokunari::SaveSettings(path(), saved);

  // Thirteen lines: two paths, the start date, eight names, the keyword (empty here) and its
  // choice. The period's end is not stored.
  EXPECT_EQ(ReadFile(path()), Crlf({"/home/u/mjscore.txt", Sj("/home/u/出力.txt"), "2003/02/01", Sj("名前0"), Sj("名前1"),
                                    Sj("名前2"), Sj("名前3"), Sj("名前4"), Sj("名前5"), Sj("名前6"), Sj("名前7"), "",
                                    Sj("含まれない")}));

  SplitPageFields loaded = pokunari::DefaultSplitPageFields();
  ASSERT_EQ(Load(loaded), "");
  EXPECT_EQ(loaded.input_path, saved.input_path);
  EXPECT_EQ(loaded.output_path, saved.output_path);
  EXPECT_EQ(loaded.names, saved.names);
  EXPECT_EQ(textlog::DateTimeText(loaded.period_start), "2003/02/01 17:19:04");
  EXPECT_EQ(textlog::DateTimeText(loaded.period_end), "2026/12/15 17:19:17");  // today, at every start
}

TEST_F(Settings, TenLineFileGivesEdit9TheEighthLine) {
  // The labels start at n2, so n2 belongs to names[0] and n8 to names[6]. With no line for
  // names[7], it takes n8 as well.
  WriteFile(path(), Crlf({"in", "out", "2002/01/10", "n2", "n3", "n4", "n5", "n6", "n7", "n8"}));
  SplitPageFields fields = pokunari::DefaultSplitPageFields();
  ASSERT_EQ(Load(fields), "");
  EXPECT_EQ(fields.names[6], "n8");
  EXPECT_EQ(fields.names[7], "n8");
}

// Files of earlier versions (ten or eleven lines) read as before: no
// keyword, 含まれない. Lines after the thirteenth are ignored.
TEST_F(Settings, KeywordLinesAndOlderFiles) {
  struct Case {
    std::vector<std::string> tail;  // the lines after line 9
    std::string edit9, keyword;
    bool contained;
  };
  const Case cases[] = {
      {{}, "n8", "", false},
      {{"n9"}, "n9", "", false},
      {{"n9", Sj("役満")}, "n9", "", false},  // a keyword without its choice is not read
      {{"n9", Sj("役満"), Sj("含まれる")}, "n9", "役満", true},
      {{"n9", Sj("役満"), Sj("含まれない"), "extra"}, "n9", "役満", false},
      {{"n9", "", "anything"}, "n9", "", false},
  };
  // The files have 10, 11, 12, 13, 14 and 13 lines, so a size of 13 in a failure message fits two
  // cases.
  for (const Case& c : cases) {
    std::vector<std::string> lines{"in", "out", "2002/01/10", "n2", "n3", "n4", "n5", "n6", "n7", "n8"};
    lines.insert(lines.end(), c.tail.begin(), c.tail.end());
    WriteFile(path(), Crlf(lines));
    SplitPageFields fields = pokunari::DefaultSplitPageFields();
    ASSERT_EQ(Load(fields), "");
    EXPECT_EQ(fields.names[7], c.edit9) << lines.size();
    EXPECT_EQ(fields.keyword, c.keyword) << lines.size();
    EXPECT_EQ(fields.keyword_contained, c.contained) << lines.size();
  }
}

// A text CP932 cannot hold (a folder named Café, an emoji, a Korean name)
// makes the whole file UTF-8 behind a byte-order mark; everything survives.
TEST_F(Settings, TextsCp932CannotHoldSurviveInUtf8) {
  for (const std::string odd : {"/tmp/x/Café/pokunari.txt", "Z:\\tmp\\x\\麻雀🀄 한글\\mjscore.txt"}) {
    SplitPageFields saved = pokunari::DefaultSplitPageFields();
    saved.input_path = "/home/u/東風荘/mjscore.txt";
    saved.output_path = odd;
    saved.names[3] = "名前";
    // In CP932 both characters end in the byte 0x5C, the backslash; in UTF-8 neither contains it.
    saved.keyword = "ソ表";
    saved.keyword_contained = true;
    pokunari::SaveSettings(path(), saved);
    const std::string bytes = ReadFile(path());
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // The first path would fit CP932, yet it must be UTF-8 too: one encoding covers the whole
    // file.
    EXPECT_NE(bytes.find("/home/u/東風荘/mjscore.txt\r\n" + odd + "\r\n2001/06/14\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\nソ表\r\n含まれる\r\n"), std::string::npos);

    SplitPageFields loaded = pokunari::DefaultSplitPageFields();
    ASSERT_EQ(Load(loaded), "");
    EXPECT_EQ(loaded.input_path, saved.input_path);
    EXPECT_EQ(loaded.output_path, odd);
    EXPECT_EQ(loaded.names, saved.names);
    EXPECT_EQ(loaded.keyword, "ソ表");
    EXPECT_TRUE(loaded.keyword_contained);
  }
  // Back to texts that fit: CP932 again.
  SplitPageFields plain = pokunari::DefaultSplitPageFields();
  plain.output_path = "/home/u/出力.txt";
  pokunari::SaveSettings(path(), plain);
  // These ten bytes start the default input path, so no byte-order mark is left from the previous
  // save.
  EXPECT_EQ(ReadFile(path()).substr(0, 10), "c:\\Program");
  SplitPageFields loaded = pokunari::DefaultSplitPageFields();
  ASSERT_EQ(Load(loaded), "");
  EXPECT_EQ(loaded.output_path, "/home/u/出力.txt");
}

TEST_F(Settings, ShortFileFailsAtTheFirstMissingLineKeepingWhatWasRead) {
  WriteFile(path(), Crlf({"in", "out", "2002/01/10", "n2", "n3"}));
  SplitPageFields fields = pokunari::DefaultSplitPageFields();
  // The index counts from zero: five lines fill 0 to 4, and index 5 would have been names[2].
  EXPECT_EQ(Load(fields), "リストのインデックスが範囲を超えています (5)");
  EXPECT_EQ(fields.input_path, "in");
  EXPECT_EQ(textlog::DateText(fields.period_start), "2002/01/10");
  // The end date is already today, so it is set before the names run out.
  EXPECT_EQ(textlog::DateText(fields.period_end), "2026/12/15");
  EXPECT_EQ(fields.names[1], "n3");
  EXPECT_EQ(fields.names[2], "/未使用");
}

TEST_F(Settings, BadDateStopsBeforeTheNames) {
  WriteFile(path(), Crlf({"in", "out", "someday", "n2", "n3", "n4", "n5", "n6", "n7", "n8"}));
  SplitPageFields fields = pokunari::DefaultSplitPageFields();
  EXPECT_EQ(Load(fields), "'someday' は日付または時刻ではありません");
  EXPECT_EQ(fields.output_path, "out");
  EXPECT_EQ(fields.names[0], "/未使用");
  // The start date is converted before the end is touched, so a bad one leaves the end at its
  // default.
  EXPECT_EQ(textlog::DateText(fields.period_end), "2001/06/14");
}

TEST_F(Settings, SaveIntoAMissingFolderFails) {
  try {
    pokunari::SaveSettings(dir / "gone/pokunari_1.txt", pokunari::DefaultSplitPageFields());
    // Reached only if saving did not throw, for instance because it created the folder itself.
    ADD_FAILURE();
  } catch (const textlog::Failure& f) {
    EXPECT_EQ(f.message(), "ファイル " + (dir / "gone/pokunari_1.txt") + " を作成できません");
  }
}

}  // namespace
