#include "textlog/format_failure.h"

#include <string>

#include "files/failure.h"
#include "textlog/cp932.h"

namespace textlog {

// Texts out of a log or typed into a field are CP932 and are decoded for
// the message.

void ThrowIndexOutOfRange(long long index) {
  throw Failure("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")");
}

void ThrowNotAnInteger(std::string_view text) {
  throw Failure("'" + Cp932ToUtf8(text) + "' は整数ではありません");
}

void ThrowNotADateTime(std::string_view text) {
  throw Failure("'" + Cp932ToUtf8(text) + "' は日付または時刻ではありません");
}

}  // namespace textlog
