/*
 * Works out the log and output paths from the Wine prefix, the home folder and the desktop folder.
 */
#include "shell/DefaultPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

DefaultPaths WineDefaultPaths(const QString& wine_prefix, const QString& home, const QString& desktop) {
  const QString prefix = wine_prefix.isEmpty() ? home + "/.wine" : wine_prefix;
  const QString log = prefix + "/drive_c/Program Files/MjTonpu/mjscore.txt";
  const QString log_x86 = prefix + "/drive_c/Program Files (x86)/MjTonpu/mjscore.txt";
  // When both logs exist, or neither does, the plain "Program Files" path is used, so the result
  // may name a file that is not there.
  const bool only_x86 = !QFileInfo(log).isFile() && QFileInfo(log_x86).isFile();
  return {only_x86 ? log_x86 : log, desktop + "/pokunari.txt"};
}

DefaultPaths DefaultPathsHere() {
  return WineDefaultPaths(qEnvironmentVariable("WINEPREFIX"), QDir::homePath(),
                          QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}
