// The merge page: the order check of one log and the merge of two logs by
// start time. Both find a game by the contains test.
// Every path is read and written where textlog::PathInUse says (on
// Windows the VirtualStore twin of a log the client keeps there), checks
// and messages included.
#pragma once

#include <string>

#include "operations/message_sink.h"

namespace pokunari {

// Reports every game that starts earlier than the game before it (the first
// game is measured against 1995/12/12 12:12:00), then the verdict. Returns
// true for "正規順に並んでます。OKです。", false for "だめっぽい". Then whether
// the log's text ended at a NUL (ReportTextCutAtNul).
bool CheckOrder(const std::string& path, MessageSink& sink, Progress* progress = nullptr);

// Writes the games of both logs interleaved by start minute to `output_path`;
// when the current games of both start in the same minute, the first log's
// is written and the second log's dropped. Shows "ソート終了", then whether
// each log's text ended at a NUL (ReportTextCutAtNul), first the first's.
// A log whose text ended so is never replaced in place. Both logs are
// read whole before anything is written, so the output may be an input.
void MergeScoreLogs(const std::string& path_a, const std::string& path_b, const std::string& output_path,
                    MessageSink& sink, Progress* progress = nullptr);

}  // namespace pokunari
