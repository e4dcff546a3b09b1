// The conditional split: copy the games that match chosen table kinds,
// players, a period, optionally only games played to their end, and
// optionally only games that contain (or lack) a keyword. Every path is read
// and written where textlog::PathInUse says (on Windows the VirtualStore
// twin of a log the client keeps there), checks and messages included.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "operations/message_sink.h"
#include "textlog/date_time.h"

namespace pokunari {

inline constexpr int kTableKindCount = 14;
inline constexpr int kUserNameCount = 8;

// One table-kind check box and the header text it searches for.
struct TableKind {
  int check_box;         // CheckBoxN, 1..14
  std::string_view group;
  std::string_view caption;
  std::string_view header_text;  // UTF-8 as written; searched for in CP932
};

// CheckBox1 .. CheckBox14 in order. CheckBox2 and CheckBox11 search for the
// same text.
const std::array<TableKind, kTableKindCount>& TableKinds();

// The header text of table kind `index` (0-based), in CP932.
const std::string& TableKindHeaderBytes(int index);

// The default text of the user-name fields, "/未使用", in CP932.
const std::string& UnusedNameText();

// The inputs of one conditional split, as the page holds them.
struct SplitRequest {
  std::string input_path;   // file-system bytes
  std::string output_path;  // file-system bytes
  std::array<bool, kTableKindCount> kinds{};
  // CP932; nullopt for a typed name holding a character CP932 cannot hold,
  // which no log can contain and which fails the handle-name rules.
  std::array<std::optional<std::string>, kUserNameCount> names;
  bool any_user = false;
  textlog::DateTime period_start = 0;
  textlog::DateTime period_end = 0;
  bool whole_period = false;
  bool complete_only = false;
  // The keyword: CP932 bytes; nullopt when the typed text holds a character
  // CP932 cannot hold (refused by the checks). Empty: no keyword filter.
  std::optional<std::string> keyword = std::string();
  // "含まれる" (true): only games containing the keyword; "含まれない" (false,
  // the default): only games lacking it.
  bool keyword_contained = false;
  // An output path without a folder part names a file in the current
  // folder, as on any command line; the window asks for a folder.
  bool bare_output_in_current_folder = false;
};

// The request with the paths that are used (textlog::PathInUse): the log as
// the mahjong client sees it, the output where the client would find it.
// The checks and the run take a request mapped so, once.
SplitRequest InUse(SplitRequest typed);

// The period, the input file, the output folder and the two paths (the same
// text, or two spellings of one existing file). Shows the first problem's
// message and returns false; shows nothing on a pass.
bool CheckSplitInputs(const SplitRequest& request, MessageSink& sink);

// A table kind ticked, every user name valid, and a keyword CP932 can hold
// without a line break. As CheckSplitInputs.
bool CheckSplitCriteria(const SplitRequest& request, MessageSink& sink);

// Loads the input, keeps the matching game blocks in input order, saves them
// to the output path (an empty file when none matched) and shows
// "<n>試合コピーしました", then whether the log's text ended at a NUL
// (ReportTextCutAtNul). A game contains the keyword when it stands in one of
// its lines beginning at a character boundary (textlog's
// ContainsAtCharacterStart); a keyword CP932 cannot hold, or holding a line
// break, stands in no game. Repeats none of the checks. Failures throw
// textlog::Failure; nothing is written before the save.
void RunConditionalSplit(const SplitRequest& request, MessageSink& sink, Progress* progress = nullptr);

}  // namespace pokunari
