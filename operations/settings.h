// The settings file: the conditional split page's file names, the start of
// its period and its user names, remembered between runs.
//
// Lines (CR LF): 0 input log, 1 output file, 2 the period start's date
// (YYYY/MM/DD), 3..9 the user names of Edit2..Edit8, 10 the user name of
// Edit9, 11 the keyword, 12 "含まれる" or "含まれない". Older files stop
// after line 9 (Edit9 then takes line 9) or line 10 (no keyword, 含まれない).
//
// The file is CP932 whenever every text fits, as it always was. When one
// does not (a folder named "Café" or with an emoji), the whole file is
// written in UTF-8 behind a byte-order mark, which no CP932 text begins
// with, so that every path the file system can hold survives a restart.
#pragma once

#include <array>
#include <string>

#include "operations/conditional_split.h"
#include "textlog/date_time.h"

namespace pokunari {

inline constexpr const char* kSettingsFileName = "pokunari_1.txt";

// The original's default texts of the path fields (UTF-8): the mahjong
// client's log and a file on the desktop, as Windows knew them.
inline constexpr const char* kOriginalLogPath = "c:\\Program Files\\MjTonpu\\mjscore.txt";
inline constexpr const char* kOriginalOutputPath = "c:\\WINDOWS\\ﾃﾞｽｸﾄｯﾌﾟ\\pokunari.txt";

// The fields of the conditional split page that the settings file touches:
// texts in UTF-8 (the file holds them in CP932) and picker values.
struct SplitPageFields {
  std::string input_path;   // Edit10
  std::string output_path;  // Edit11
  textlog::DateTime period_start = 0;  // DateTimePicker1
  textlog::DateTime period_end = 0;    // DateTimePicker2
  std::array<std::string, kUserNameCount> names;  // Edit2 .. Edit9
  std::string keyword;             // Edit1
  bool keyword_contained = false;  // ComboBox1: "含まれる"; else "含まれない"
};

// The page as it is before any settings are read: the default texts and the
// pickers' built-in values, 2001-06-14 at 17:19:04 and at 17:19:17.
SplitPageFields DefaultSplitPageFields();

// Reads the settings file into `fields`, field by field in file order; on a
// failure (a short file, a line 2 that is not a date) the fields set so far
// keep their new values and the failure is thrown. Does nothing when no file
// exists at `path`. The period end becomes the day of `now`, keeping its
// time of day; the period start takes the stored day the same way.
void LoadSettings(const std::string& path, SplitPageFields& fields, textlog::DateTime now);

// Writes the page's fields to the settings file (replacing it whole).
void SaveSettings(const std::string& path, const SplitPageFields& fields);

}  // namespace pokunari
