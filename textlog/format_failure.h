// The failures of reading the log's text: a line that is not there, a
// number or a date that is none.
#pragma once

#include <string_view>

namespace textlog {

// "リストのインデックスが範囲を超えています (%d)": a line index outside a list.
[[noreturn]] void ThrowIndexOutOfRange(long long index);
// "'%s' は整数ではありません"; `text` is CP932.
[[noreturn]] void ThrowNotAnInteger(std::string_view text);
// "'%s' は日付または時刻ではありません"; `text` is CP932.
[[noreturn]] void ThrowNotADateTime(std::string_view text);

}  // namespace textlog
