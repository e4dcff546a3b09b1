/*
 * Checks the conversions between date or time texts and DateTime, a count of days since 1899/12/30
 * with the time of day as a fraction of a day. EncodeDate and EncodeTime supply the expected
 * values for the parser and the inputs for the formatters, so the first test pins them to fixed
 * numbers. The later tests cover accepted and rejected texts, values formatted and read back, the
 * start time cut out of a game header, and short years. The tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "files/failure.h"
#include "tests/test_support.h"
#include "textlog/cp932.h"
#include "textlog/date_time.h"
#include "textlog/start_time.h"

namespace {

using testing_support::Sj;
using textlog::DateTime;
using textlog::EncodeDate;
using textlog::EncodeTime;
using textlog::Failure;

TEST(DateTimeModel, DaysSince18991230) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  // 1899/12/30 is 0 and 12/31 is 1, so New Year's Day 1900 is 2.
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2001, 6, 14), 37056);
  EXPECT_EQ(EncodeTime(12, 0, 0), 0.5);
  EXPECT_LT(EncodeDate(1, 1, 1), EncodeDate(1899, 12, 29));  // monotonic before 1899 too
}

TEST(ParseDateTime, AcceptedForms) {
  struct Case {
    std::string text;
    DateTime want;
  } cases[] = {
      {"2001/06/15 17:19:00", EncodeDate(2001, 6, 15) + EncodeTime(17, 19, 0)},
      {"2001/6/5", EncodeDate(2001, 6, 5)},
      {"  2001/06/15   17:19  ", EncodeDate(2001, 6, 15) + EncodeTime(17, 19, 0)},
      {"01/06/15", EncodeDate(2001, 6, 15)},
      {"68/1/1", EncodeDate(2068, 1, 1)},
      {"69/1/1", EncodeDate(1969, 1, 1)},
      {"99/12/31 23:59:59", EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59)},
      {"0/1/1", EncodeDate(2000, 1, 1)},
      {"0099/1/1", EncodeDate(99, 1, 1)},  // four digits written: no century
      {"1/1/1", EncodeDate(2001, 1, 1)},
      {"9999/12/31", EncodeDate(9999, 12, 31)},
      {"2000/02/29", EncodeDate(2000, 2, 29)},
      {"2004/02/29", EncodeDate(2004, 2, 29)},
      {"17:19", EncodeTime(17, 19, 0)},
      {"0:0:0", 0},
      {"12:00:00", 0.5},
      {"1995/12/12 12:12:00", EncodeDate(1995, 12, 12) + EncodeTime(12, 12, 0)},
  };
  for (const Case& c : cases) {
    // The sum of day and fraction may be rounded, hence the comparison within a few units in the
    // last place. A text that is refused is reported by name and the loop goes on.
    EXPECT_NO_THROW(EXPECT_DOUBLE_EQ(textlog::ParseDateTime(c.text), c.want) << c.text) << c.text;
  }
}

TEST(ParseDateTime, RejectedFormsNameTheText) {
  // Near misses of the accepted forms: 1900 is no leap year although 2000 is, a time needs its
  // minutes, and a leading tab is refused where leading spaces are skipped.
  const std::string cases[] = {
      "",           "   ",          "2001",          "2001/06",        "2001/13/01",  "2001/00/10",
      "2001/02/29", "1900/02/29",   "2001/04/31",    "2001/06/00",     "0000/01/01",  "10000/01/01",
      "24:00",      "23:60",        "23:59:60",      "2001-06-15",     "2001/06/1517:19", "2001/06/15 17",
      "2001/06/15 17:19:00:00",     "17:19 2001/06/15", "2001/06/15x",  "\t2001/06/15", Sj("２００１/06/15"),
      "2001/06/15 -1:00",           "+1/1/1",         "2001/06/15 17:",
  };
  for (const std::string& text : cases) {
    try {
      textlog::ParseDateTime(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const Failure& f) {
      // The parser takes CP932 bytes but the message is UTF-8. The conversion matters for the
      // full-width digits; the ASCII cases come through it unchanged.
      EXPECT_EQ(f.message(), "'" + textlog::Cp932ToUtf8(text) + "' は日付または時刻ではありません");
    }
  }
}

TEST(DateTimeTexts, FixedLocale) {
  const DateTime day = EncodeDate(2001, 6, 15);
  const DateTime at = day + EncodeTime(7, 5, 9);
  EXPECT_EQ(textlog::DateText(at), "2001/06/15");
  EXPECT_EQ(textlog::TimeText(at), "7:05:09");
  EXPECT_EQ(textlog::DateTimeText(at), "2001/06/15 7:05:09");
  // The year is padded to four digits, which also keeps it from being read back as a two-digit
  // year.
  EXPECT_EQ(textlog::DateText(EncodeDate(45, 1, 2)), "0045/01/02");
  // ValueText: the date alone for a whole day, date and time with a time of
  // day, the time alone below 1.
  EXPECT_EQ(textlog::ValueText(day), "2001/06/15");
  EXPECT_EQ(textlog::ValueText(day + EncodeTime(17, 19, 0)), "2001/06/15 17:19:00");
  EXPECT_EQ(textlog::ValueText(0.5), "12:00:00");
  // Midnight of 1899/12/30 and the bare time 0:00:00 are the same value; it is shown as a time.
  EXPECT_EQ(textlog::ValueText(0), "0:00:00");
}

TEST(DateTimeTexts, ReadBackAsTheSameValue) {
  // 17:19:04 is 62344/86400 of a day, which a double cannot hold exactly. Cutting off instead of
  // rounding could print 17:19:03.
  for (DateTime v : {EncodeDate(2001, 6, 14) + EncodeTime(17, 19, 4), EncodeDate(2001, 6, 14) + EncodeTime(17, 19, 17),
                     EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59), EncodeDate(2024, 2, 29)}) {
    EXPECT_DOUBLE_EQ(textlog::ParseDateTime(textlog::ValueText(v)), v) << textlog::ValueText(v);
    EXPECT_EQ(textlog::ParseDateTime(textlog::DateText(v)), std::floor(v));
  }
}

TEST(DateTimeTexts, WithTimeOfDayKeepsThePickersTime) {
  const DateTime built_in = EncodeDate(2001, 6, 14) + EncodeTime(17, 19, 4);
  EXPECT_EQ(textlog::DateTimeText(textlog::WithTimeOfDay(EncodeDate(2010, 3, 1), built_in)), "2010/03/01 17:19:04");
}

TEST(StartTime, CutOutOfTheHeader) {
  const std::string header = Sj("===== 東風戦：ランキング卓 64卓 開始 2001/06/15 17:19 =====");
  EXPECT_EQ(textlog::StartDateText(header), "2001/06/15");
  EXPECT_EQ(textlog::StartTimeOfDayText(header), "17:19");
  EXPECT_EQ(textlog::GameStartTimeText(header), "2001/06/15 17:19:00");
  // Only the bytes up to the time of day count: headers that differ behind it
  // start at the same time.
  const std::string other = Sj("===== 東南戦：ランキング卓 9卓 開始 2001/06/15 17:19 xxxxx");
  // The table number here is one byte shorter, so the date sits at another offset and has to be
  // found by the marker before it.
  EXPECT_EQ(textlog::ParseDateTime(textlog::GameStartTimeText(other)),
            textlog::ParseDateTime(textlog::GameStartTimeText(header)));
  // Without "開始 " the date is taken from byte 5.
  EXPECT_EQ(textlog::StartDateText("===== no start here"), "= no start");
  EXPECT_EQ(textlog::StartTimeOfDayText("short"), "");
}

TEST(WidenYear, TwoDigitYears) {
  EXPECT_EQ(textlog::WidenYear("99/01/02"), "1999/01/02");
  EXPECT_EQ(textlog::WidenYear("01/01/02"), "2001/01/02");
  // The parser already puts 69 in 1969, while here 89 still becomes 2089, so the two rules are not
  // interchangeable.
  EXPECT_EQ(textlog::WidenYear("89/01/02"), "2089/01/02");
  EXPECT_EQ(textlog::WidenYear("2001/01/02"), "2001/01/02");
  EXPECT_EQ(textlog::WidenYear("x"), "x");
  try {
    textlog::WidenYear("ab/01/02");
    ADD_FAILURE();
  } catch (const Failure& f) {
    // The message quotes the first character alone, not the whole year "ab".
    EXPECT_EQ(f.message(), "'a' は整数ではありません");
  }
}

}  // namespace
