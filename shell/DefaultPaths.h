// The texts the path fields start with.
#pragma once

#include <QString>

struct DefaultPaths {
  QString log;     // the log fields of every page
  QString output;  // the output fields
};

// Where this window looks first. On Linux the mahjong client runs under
// Wine, so the log is the one in the Wine prefix ($WINEPREFIX, else
// ~/.wine) and the output goes to the desktop. (The Windows window looks
// in the known folders: winshell/DefaultPaths.h.)
DefaultPaths DefaultPathsHere();

// The Linux choice, given the environment's values: the client's folder
// under "Program Files", or under "Program Files (x86)" when only that one
// holds a log.
DefaultPaths WineDefaultPaths(const QString& wine_prefix, const QString& home, const QString& desktop);
