/*
 * Picks the starting log and output paths from the system's known folders, keeping the built-in
 * paths where a folder is unknown.
 */
#include "winshell/DefaultPaths.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "files/file_system.h"
#include "files/windows_text.h"
#include "operations/settings.h"

DefaultPaths DefaultPathsFor(const std::string& desktop, const std::string& program_files_x86,
                             const std::string& program_files) {
  DefaultPaths paths{pokunari::kOriginalLogPath, pokunari::kOriginalOutputPath};
  if (!desktop.empty()) paths.output = desktop + "\\pokunari.txt";
  std::vector<std::string> logs;
  // The order sets the priority: the x86 folder comes first in both searches below, and its path
  // is the answer when neither finds a log.
  for (const std::string& folder : {program_files_x86, program_files}) {
    if (!folder.empty()) logs.push_back(folder + "\\MjTonpu\\mjscore.txt");
  }
  if (logs.empty()) return paths;
  paths.log = logs.front();
  // A path that PathInUse redirects wins over a file at the plain path, so this search covers both
  // folders before the next one starts.
  for (const std::string& log : logs) {
    const std::string seen = textlog::PathInUse(log, textlog::PathUse::kRead);
    if (seen != log) {
      paths.log = seen;
      return paths;
    }
  }
  for (const std::string& log : logs) {
    if (textlog::FileExists(log)) {
      paths.log = log;
      break;
    }
  }
  return paths;
}

DefaultPaths DefaultPathsHere() {
  const auto known = [](const GUID& id) { return textlog::Narrow(textlog::KnownFolder(id)); };
  return DefaultPathsFor(known(FOLDERID_Desktop), known(FOLDERID_ProgramFilesX86), known(FOLDERID_ProgramFiles));
}
