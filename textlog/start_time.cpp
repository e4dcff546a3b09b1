/*
 * Cuts the date and the time out of a header by byte position and joins them into one text.
 */
#include "textlog/start_time.h"

#include "textlog/cp932.h"
#include "textlog/text.h"

namespace textlog {

std::string_view StartDateText(std::string_view header) {
  static const std::string kStart = Cp932Literal("開始 ");
  // The pattern is five bytes in CP932, so a match at 1 puts the date at 6.
  return Sub(header, static_cast<long long>(Find(header, kStart)) + 5, 10);
}

std::string_view StartTimeOfDayText(std::string_view header) {
  return Sub(header, static_cast<long long>(header.size()) - 10, 5);
}

std::string WidenYear(std::string_view text) {
  if (text.size() != 8) return std::string(text);
  // 99/12/31 becomes 1999/12/31, and 04/12/31 becomes 2004/12/31.
  return (ToInteger(text.substr(0, 1)) == 9 ? "19" : "20") + std::string(text);
}

std::string GameStartTimeText(std::string_view header) {
  std::string text = WidenYear(StartDateText(header));
  text += ' ';
  text += StartTimeOfDayText(header);
  text += ":00";
  return text;
}

}  // namespace textlog
