// The one way an operation ends on a failure it does not test for: a Failure
// carrying the exact text the window shows in its error box (UTF-8), and,
// for logs and tests, the system's reason where there is one.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <system_error>

namespace textlog {

class Failure : public std::exception {
 public:
  explicit Failure(std::string message, std::error_code reason = {})
      : message_(std::move(message)), reason_(reason) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  // Why the system refused (errno, GetLastError); empty when it did not.
  const std::error_code& reason() const noexcept { return reason_; }
  // The message as the user sees it: the text above, then the system's
  // reason in full-width brackets where there is one
  // ("ファイル X を作成できません（ディスクに空きがありません）"); the text
  // alone where there is none.
  std::string Shown() const;

 private:
  std::string message_;
  std::error_code reason_;
};

// "ファイル %s は開けません": a file that cannot be opened for reading.
[[noreturn]] void ThrowCannotOpen(std::string_view path, std::error_code reason = {});
// "ファイル %s を作成できません": a file that cannot be created or written.
[[noreturn]] void ThrowCannotCreate(std::string_view path, std::error_code reason = {});
// "ファイル %s が処理中に書き換えられました。もう一度実行してください": a
// file read as an input changed before the output could replace it.
[[noreturn]] void ThrowChangedMeanwhile(std::string_view path);
// "ファイル %s を他のプログラムが書き込み用に開いています。東風荘などを閉じて
// からもう一度実行してください": a log read as an input that another program
// holds open for writing, which a replace would cut off from its later
// writes.
[[noreturn]] void ThrowHeldOpen(std::string_view path);
// "ファイル %s の途中に NUL 文字があるので置き換えません": a log to be replaced
// whose text ends at a NUL byte before its end, which a rewrite would drop.
[[noreturn]] void ThrowNulInside(std::string_view path);
// The system's reason as a user reads it (UTF-8, no closing period): a
// Japanese text for the common reasons, else the system's own (strerror;
// on Windows FormatMessageW in the user's language). Empty for no reason.
std::string ReasonText(const std::error_code& reason);
// The Japanese text of a common errno value; null for the others.
const char* JapaneseReason(std::errc reason);
// The reason given for a path that names something other than a regular
// file (a folder as an output, a FIFO, a device): "通常のファイルではありません".
std::error_code NotARegularFile();
// Bytes that should be valid UTF-8 (a path, a command-line argument) made
// safe to show: each byte that starts no well-formed character becomes U+FFFD.
std::string ShowableUtf8(std::string_view bytes);

}  // namespace textlog
