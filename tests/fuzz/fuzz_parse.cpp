// The integer conversion and the date-time reader on any text: each accepts
// exactly the forms its rules give (checked against a second reading of the
// rules) and otherwise fails with its one message naming the text.
#include <charconv>
#include <chrono>
#include <cmath>
#include <regex>

#include "files/failure.h"
#include "tests/fuzz/fuzz_support.h"
#include "textlog/cp932.h"
#include "textlog/date_time.h"
#include "textlog/text.h"

namespace {

// The integer rules, read again: leading spaces; [+-]digits within 32 bits
// signed, or $/x/X/0x/0X and hex digits within 32 bits unsigned.
bool IntegerByRules(const std::string& text, long long* value) {
  static const std::regex decimal("^ *([+-]?)([0-9]+)$");
  static const std::regex hex("^ *(\\$|x|X|0x|0X)([0-9a-fA-F]+)$");
  std::smatch m;
  if (std::regex_match(text, m, decimal)) {
    const std::string digits = m[2].str().substr(std::min(m[2].str().find_first_not_of('0'), m[2].str().size() - 1));
    if (digits.size() > 10) return false;
    long long v = std::stoll(digits);
    if (m[1] == "-") v = -v;
    if (v < -2147483648LL || v > 2147483647LL) return false;
    *value = v;
    return true;
  }
  if (std::regex_match(text, m, hex)) {
    const std::string digits = m[2].str().substr(std::min(m[2].str().find_first_not_of('0'), m[2].str().size() - 1));
    if (digits.size() > 8) return false;
    *value = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoull(digits, nullptr, 16)));
    return true;
  }
  return false;
}

long long Field(const std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  return digits.size() - first > 9 ? 1000000000LL : std::stoll(digits.substr(first));
}

// The date-time rules, read again with <chrono>'s calendar.
bool DateTimeByRules(const std::string& text, double* value) {
  static const std::regex date_time("^ *([0-9]+)/([0-9]+)/([0-9]+)(?: +([0-9]+):([0-9]+)(?::([0-9]+))?)? *$");
  static const std::regex time_only("^ *([0-9]+):([0-9]+)(?::([0-9]+))? *$");
  std::smatch m;
  double days = 0;
  long long h = 0, mi = 0, s = 0;
  if (std::regex_match(text, m, date_time)) {
    long long y = Field(m[1]);
    if (m[1].length() <= 2) y += y < 69 ? 2000 : 1900;
    const long long mo = Field(m[2]), d = Field(m[3]);
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    const std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(y)), std::chrono::month(static_cast<unsigned>(mo)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    if (!ymd.ok()) return false;
    days = static_cast<double>(std::chrono::sys_days(ymd).time_since_epoch().count() + 25569);
    if (m[4].matched) {
      h = Field(m[4]);
      mi = Field(m[5]);
      s = m[6].matched ? Field(m[6]) : 0;
    }
  } else if (std::regex_match(text, m, time_only)) {
    h = Field(m[1]);
    mi = Field(m[2]);
    s = m[3].matched ? Field(m[3]) : 0;
  } else {
    return false;
  }
  if (h > 23 || mi > 59 || s > 59) return false;
  *value = days + static_cast<double>(h * 3600 + mi * 60 + s) / 86400.0;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64) return 0;  // the rules' regular expressions are slow on long texts
  const std::string text(reinterpret_cast<const char*>(data), size);

  long long want_integer = 0;
  const bool integer_ok = IntegerByRules(text, &want_integer);
  try {
    const long long got = textlog::ToInteger(text);
    FUZZ_CHECK(integer_ok && got == want_integer);
    FUZZ_CHECK(textlog::ToInteger(textlog::NumberText(got)) == got);
  } catch (const textlog::Failure& f) {
    FUZZ_CHECK(!integer_ok);
    FUZZ_CHECK(f.message() == "'" + textlog::Cp932ToUtf8(text) + "' は整数ではありません");
  }

  double want_value = 0;
  const bool date_ok = DateTimeByRules(text, &want_value);
  try {
    const double got = textlog::ParseDateTime(text);
    FUZZ_CHECK(date_ok && std::fabs(got - want_value) < 1e-9);
    // Its texts read back as the same value.
    FUZZ_CHECK(std::fabs(textlog::ParseDateTime(textlog::ValueText(got)) - got) < 1e-9 || got < 0);
  } catch (const textlog::Failure& f) {
    FUZZ_CHECK(!date_ok);
    FUZZ_CHECK(f.message() == "'" + textlog::Cp932ToUtf8(text) + "' は日付または時刻ではありません");
  }
  return 0;
}
