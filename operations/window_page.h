// What the window does apart from drawing itself, shared by the Qt window
// and the Win32 one: the notes its pages show, reading the conditional split
// page from the settings file when it opens, and the conditional split as
// its button runs it.
#pragma once

#include <span>
#include <string>

#include "operations/conditional_split.h"
#include "operations/message_sink.h"
#include "operations/settings.h"

namespace pokunari {

// The pages' notes, one UTF-8 line each: the table of file sizes (Memo1),
// the merge's notes (Memo2), the handle-name replacement's notes (Memo3).
std::span<const char* const> SizeTableNote();
std::span<const char* const> MergeNote();
std::span<const char* const> RenameNote();

// At window creation: the period ends today at every start (also without a
// settings file, and when reading it fails before it gets that far); then
// the settings file is read into `fields`. A failure is thrown with
// `fields` holding what was read so far.
void LoadSplitPage(const std::string& settings_file, SplitPageFields& fields, textlog::DateTime now);

// The conditional split's button: both checks of the request; once they
// pass, the page is remembered in the settings file (its folder made when
// missing) and the games are copied.
void RunSplitPage(const SplitRequest& request, const SplitPageFields& page, const std::string& settings_file,
                  MessageSink& sink, Progress* progress);

}  // namespace pokunari
