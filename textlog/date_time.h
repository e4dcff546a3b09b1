// Date-time values and their texts.
//
// A value is a count of days since 1899-12-30, the time of day as the
// fraction (0.5 is noon); values grow with time. Texts use a fixed locale:
// short date yyyy/MM/dd, long time H:mm:ss (hour not zero-padded).
#pragma once

#include <string>
#include <string_view>

namespace textlog {

using DateTime = double;

DateTime EncodeDate(int year, int month, int day);  // caller passes a valid date
DateTime EncodeTime(int hour, int minute, int second);

// Reads "[spaces] date [spaces time] [spaces]" or "[spaces] time [spaces]",
// date Y/M/D, time h:m or h:m:s, each field one or more ASCII digits. A year
// written with one or two digits gets a century (00-68: 2000-2068, 69-99:
// 1969-1999). Y 1..9999, a real Gregorian day, h 0-23, m 0-59, s 0-59.
// Anything else throws "'%s' は日付または時刻ではありません" with the text.
DateTime ParseDateTime(std::string_view text);

std::string DateText(DateTime value);      // YYYY/MM/DD
std::string TimeText(DateTime value);      // H:mm:ss of the time of day
std::string DateTimeText(DateTime value);  // DateText, a space, TimeText

// The text a date picker's value is turned into: date and time when the value
// is at least 1 and has a fraction, the date alone when it is a whole number
// of at least 1, the time of day alone below 1.
std::string ValueText(DateTime value);

// The day of a value at the given time of day (how a date picker keeps its
// time of day when a day is picked).
DateTime WithTimeOfDay(DateTime day, DateTime time_of_day_value);

// The current local date and time.
DateTime Now();

}  // namespace textlog
