#include "textlog/failure.h"

#include "textlog/cp932.h"

namespace textlog {

// Paths are the file system's bytes and are shown as UTF-8; texts out of a
// log or typed into a field are CP932 and are decoded for the message.

void ThrowCannotOpen(std::string_view path, std::error_code reason) {
  throw Failure("ファイル " + ShowableUtf8(path) + " は開けません", reason);
}

void ThrowCannotCreate(std::string_view path, std::error_code reason) {
  throw Failure("ファイル " + ShowableUtf8(path) + " を作成できません", reason);
}

void ThrowChangedMeanwhile(std::string_view path) {
  throw Failure("ファイル " + ShowableUtf8(path) + " が処理中に書き換えられました。もう一度実行してください");
}

void ThrowHeldOpen(std::string_view path) {
  throw Failure("ファイル " + ShowableUtf8(path) +
                " を他のプログラムが書き込み用に開いています。東風荘などを閉じてからもう一度実行してください");
}

void ThrowNulInside(std::string_view path) {
  throw Failure("ファイル " + ShowableUtf8(path) + " の途中に NUL 文字があるので置き換えません");
}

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
