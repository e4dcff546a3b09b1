// Handle-name replacement: one player's name replaced by another throughout
// a log, keeping the result lines' name column aligned.
// Every path is read and written where textlog::PathInUse says (on
// Windows the VirtualStore twin of a log the client keeps there), checks
// and messages included.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "operations/message_sink.h"

namespace pokunari {

// The edit of one line, all positions 1-based bytes. The pattern is the old
// name followed by a half-width space, and it counts only at a name boundary:
// at the start of the line or right after " " or "]".
//  - The first counting occurrence, unless it stands at byte 7, is replaced:
//    the line grows or shrinks by the names' difference.
//  - If the first counting occurrence (looked for again) stands at byte 7,
//    the name there is replaced keeping the line's length: a longer new name
//    takes the surplus from byte 19 on (names of up to 12 bytes) or from the
//    spaces behind its own space (longer names, which are never cut); a
//    shorter one gets spaces put in behind its space and the byte after it.
std::string ReplaceNameInLine(std::string_view line, std::string_view old_name, std::string_view new_name);

// One replacement as the page holds it. A name is CP932, or nullopt for a
// typed name holding a character CP932 cannot hold.
struct ReplaceRequest {
  std::optional<std::string> old_name;
  std::optional<std::string> new_name;
  std::string input_path;
  std::string output_path;
};

// An empty old name beside a new name that is not empty is refused with
// "置換前のＨＮを入れてください" (false: nothing is to be read or written); two
// empty names copy the log as it stands. Then warns "ＨＮに誤りがあります" for
// each name that fails the handle-name rules (old name first). The rules only
// warn: true, unless a name is nullopt, which cannot be written at all
// (false). An old name holding a CR or LF stands in no line: the log is
// copied as it stands.
bool CheckReplaceHandleName(const ReplaceRequest& request, MessageSink& sink);

// Writes every line of the input, the name replaced, to the output path and
// shows "HN 置換終了", then whether the input's text ended at a NUL
// (ReportTextCutAtNul; such a log is never replaced in place). The input is read whole before the output replaces
// its path, so the two paths may be the same.
void RunReplaceHandleName(const ReplaceRequest& request, MessageSink& sink, Progress* progress = nullptr);

// The check, then the run when it passes; false when the check refused.
bool ReplaceHandleName(const std::optional<std::string>& old_name, const std::optional<std::string>& new_name,
                       const std::string& input_path, const std::string& output_path, MessageSink& sink,
                       Progress* progress = nullptr);

}  // namespace pokunari
