// When a game started, cut out of its header line.
#pragma once

#include <string>
#include <string_view>

namespace textlog {

// The ten bytes after "開始 " (from byte 5 when "開始 " is absent).
std::string_view StartDateText(std::string_view header);

// The five bytes at position (length - 10): HH:MM.
std::string_view StartTimeOfDayText(std::string_view header);

// An eight-byte text (a date with a two-digit year) gains "19" when its first
// byte converts to 9 and "20" otherwise; any other length passes unchanged.
// A first byte that is not a digit throws "'%s' は整数ではありません".
std::string WidenYear(std::string_view text);

// WidenYear(StartDateText) + " " + StartTimeOfDayText + ":00".
std::string GameStartTimeText(std::string_view header);

}  // namespace textlog
