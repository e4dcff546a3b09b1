/*
 * Converts between date or time text and a DateTime, a number whose whole part counts days and
 * whose fraction is the time of day. Parsing reads the text left to right, checks field ranges,
 * and builds the value with EncodeDate and EncodeTime. The text functions go the other way:
 * SplitValue cuts a value into day and milliseconds, and CivilFromDays turns the day into a
 * calendar date. Both directions share one day offset, so they must change together.
 */
#include "textlog/date_time.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "files/failure.h"
#include "files/local_time.h"
#include "textlog/format_failure.h"

namespace textlog {
namespace {

// Day 0 is 1899-12-30, so 1970-01-01 encodes as 25569.
constexpr long long kDaysFrom1899To1970 = 25569;
constexpr long long kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: 1970-01-01 becomes year 1969, day
  // 306, and the result is 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

struct Civil {
  long long year;
  unsigned month, day;
};

Civil CivilFromDays(long long z) {
  z += 719468;
  // Subtracting 146096 first makes the division round down for negative days too.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections keep a 400-year cycle's last day in year 399: for 146096, (146096 - 100 + 4 -
  // 1) / 365 is 399, while without the final 1 it would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

bool IsLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(long long y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// A value split into its day and milliseconds of the day, rounded to the
// millisecond so that 17:19:04 stored as a fraction reads back as 17:19:04.
struct Split {
  long long day;
  long long ms;
};

Split SplitValue(DateTime value) {
  // Rounding down, not toward zero, keeps the time positive before day 0: -0.25 is day -1 at
  // 18:00.
  double whole = std::floor(value);
  long long day = static_cast<long long>(whole);
  long long ms = std::llround((value - whole) * kMsPerDay);
  // A fraction just under 1 can round to a full 86400000 ms; it becomes midnight of the next day,
  // never 24:00:00.
  if (ms >= kMsPerDay) {
    ++day;
    ms -= kMsPerDay;
  }
  return {day, ms};
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  DateTime Parse() {
    SkipSpaces();
    unsigned digits1 = 0;
    // The first number may be a year or an hour; only the character after it tells which.
    long long first = Number(&digits1);
    DateTime value = 0;
    if (Peek() == '/') {
      ++pos_;
      long long month = Number(nullptr);
      Expect('/');
      long long day = Number(nullptr);
      value = Date(first, digits1, month, day);
      std::size_t before = pos_;
      SkipSpaces();
      if (pos_ < text_.size()) {
        // A time must be set off from the date by a space, while trailing spaces alone are fine.
        if (pos_ == before) Fail();
        value += Time(Number(nullptr));
      }
    } else {
      value = Time(first);
    }
    SkipSpaces();
    if (pos_ != text_.size()) Fail();
    return value;
  }

 private:
  [[noreturn]] void Fail() { ThrowNotADateTime(text_); }
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void Expect(char c) {
    if (Peek() != c) Fail();
    ++pos_;
  }
  void SkipSpaces() {
    while (Peek() == ' ') ++pos_;
  }
  // One or more ASCII digits; values past any field's range saturate.
  long long Number(unsigned* digits_out) {
    unsigned digits = 0;
    long long value = 0;
    while (Peek() >= '0' && Peek() <= '9') {
      // Growth stops at seven digits, so long input cannot overflow and still fails the range
      // checks.
      if (value < 1000000) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++digits;
    }
    if (digits == 0) Fail();
    if (digits_out) *digits_out = digits;
    return value;
  }
  DateTime Date(long long year, unsigned year_digits, long long month, long long day) {
    // Goes by digits typed, not by value: "68" is 2068, "69" is 1969, but "0069" stays year 69.
    if (year_digits <= 2) year += year < 69 ? 2000 : 1900;
    // The month must be checked before DaysInMonth uses it as an index.
    if (year < 1 || year > 9999 || month < 1 || month > 12) Fail();
    if (day < 1 || day > DaysInMonth(year, static_cast<unsigned>(month))) Fail();
    return EncodeDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
  }
  // Reads ":m" or ":m:s" after an hour already read.
  DateTime Time(long long hour) {
    Expect(':');
    long long minute = Number(nullptr);
    long long second = 0;
    if (Peek() == ':') {
      ++pos_;
      second = Number(nullptr);
    }
    if (hour > 23 || minute > 59 || second > 59) Fail();
    return EncodeTime(static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string Format(const char* format, long long a, long long b, long long c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

}  // namespace

DateTime EncodeDate(int year, int month, int day) {
  return static_cast<DateTime>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               kDaysFrom1899To1970);
}

DateTime EncodeTime(int hour, int minute, int second) {
  return static_cast<DateTime>((hour * 3600LL + minute * 60LL + second) * 1000LL) / kMsPerDay;
}

DateTime ParseDateTime(std::string_view text) { return Parser(text).Parse(); }

std::string DateText(DateTime value) {
  Civil c = CivilFromDays(SplitValue(value).day - kDaysFrom1899To1970);
  return Format("%04lld/%02lld/%02lld", c.year, c.month, c.day);
}

std::string TimeText(DateTime value) {
  long long s = SplitValue(value).ms / 1000;
  return Format("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

std::string DateTimeText(DateTime value) { return DateText(value) + " " + TimeText(value); }

std::string ValueText(DateTime value) {
  // Midnight drops its time, and values below 1 show only a time: 0.5 gives "12:00:00".
  if (value >= 1) return value != std::trunc(value) ? DateTimeText(value) : DateText(value);
  return TimeText(value);
}

DateTime WithTimeOfDay(DateTime day, DateTime time_of_day_value) {
  return static_cast<DateTime>(SplitValue(day).day) +
         static_cast<DateTime>(SplitValue(time_of_day_value).ms) / kMsPerDay;
}

DateTime Now() {
  // One clock reading supplies both date and time, so they cannot straddle midnight.
  const std::tm local = LocalTime(std::time(nullptr));
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace textlog
