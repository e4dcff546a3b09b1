// The texts the Windows window's path fields start with.
#pragma once

#include <string>

struct DefaultPaths {
  std::string log;     // the log fields of every page, UTF-8
  std::string output;  // the output fields
};

// Where the window looks first, from the system's known folders, whatever
// their names and language: DefaultPathsFor(Desktop, Program Files (x86),
// Program Files).
DefaultPaths DefaultPathsHere();

// The log as the mahjong client sees it (MjTonpu\mjscore.txt): its
// VirtualStore twin when one exists (under Program Files (x86) first), else
// the log under Program Files (x86), else under Program Files; when there
// is none, under Program Files (x86), where the 32-bit client installs on
// 64-bit Windows. The output: pokunari.txt on the desktop. An empty folder
// is one the system could not tell; with neither program folder, or no
// desktop, the original's texts stay.
DefaultPaths DefaultPathsFor(const std::string& desktop, const std::string& program_files_x86,
                             const std::string& program_files);
