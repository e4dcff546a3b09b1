/*
 * Keeps two kinds of message for the front end behind one mutex: a callback that TellWaiting calls
 * at once, and a capped list that NoteKeptFile fills until TakeKeptNotes empties it.
 */
#include "files/notices.h"

#include <mutex>
#include <utility>

#include "files/failure.h"

namespace textlog {
namespace {

std::mutex mutex;
std::function<void(const std::string&)> wait_notice;
std::vector<std::string> kept_notes;
int kept_more = 0;  // notes past kKeptNotes, counted only

}  // namespace

void SetWaitNotice(std::function<void(const std::string&)> tell) {
  std::lock_guard lock(mutex);
  wait_notice = std::move(tell);
}

void TellWaiting(const std::string& text) {
  // The callback is copied under the lock and run after its release: the mutex is not recursive,
  // so a callback that came back into these functions would otherwise deadlock.
  std::function<void(const std::string&)> tell;
  {
    std::lock_guard lock(mutex);
    tell = wait_notice;
  }
  if (tell) tell(text);
}

void NoteKeptFile(const std::string& shown, const std::string& kept, const std::string& reason) {
  std::string text = "ファイル " + ShowableUtf8(shown) + " の置き換えた前の版はごみ箱に移せなかったので " +
                     ShowableUtf8(kept) + " として残しました";
  if (!reason.empty()) text += " (" + reason + ")";
  std::lock_guard lock(mutex);
  if (static_cast<int>(kept_notes.size()) < kKeptNotes) {
    kept_notes.push_back(std::move(text));
  } else {
    ++kept_more;
  }
}

std::vector<std::string> TakeKeptNotes() {
  std::lock_guard lock(mutex);
  std::vector<std::string> notes = std::exchange(kept_notes, {});
  // Five notes since the last call give three full texts and a fourth line that counts 2.
  if (kept_more > 0) {
    notes.push_back("ほか " + std::to_string(kept_more) + " 個のファイルも、置き換えた前の版を同じように残しました");
  }
  kept_more = 0;
  return notes;
}

}  // namespace textlog
