// What a save tells the user besides its result (UTF-8 texts): that it
// waits for another pokunari, said at once, and where a file it replaced was
// kept because no trash took it, said after the operation's own messages.
// A front end chooses once, at its start, where each goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace textlog {

// `tell` is given a text while a save waits for longer than a moment (the
// CLI prints it on standard error); none: nothing is said.
void SetWaitNotice(std::function<void(const std::string& text)> tell);
void TellWaiting(const std::string& text);

// "ファイル %s の置き換えた前の版はごみ箱に移せなかったので %s として残しました"
// (the target as the user gave it, where the earlier file is now), with the
// trash's reason in parentheses when it gave one; kept until taken.
void NoteKeptFile(const std::string& shown, const std::string& kept, const std::string& reason);

// The notes since the last call, one text per line, in order: at most
// kKeptNotes of them, then "ほか %d 個のファイルも、置き換えた前の版を同じように残しました"
// for the rest. Empty when there were none.
inline constexpr int kKeptNotes = 3;
std::vector<std::string> TakeKeptNotes();

}  // namespace textlog
