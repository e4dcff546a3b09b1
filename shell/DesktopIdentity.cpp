/*
 * Answers --help and --version with a text and a status, and gives the running application its
 * name, version, desktop entry and icon.
 */
#include "shell/DesktopIdentity.h"

#include <QApplication>
#include <QIcon>

namespace {

CommandLineAnswer Usage() {
  return {"Usage: pokunari [--help | --version]\n"
          "\n"
          "Opens the pokunari window (ぽくなりくん): conditional split, split by count,\n"
          "merge and handle-name replacement of mahjong score logs (mjscore.txt).\n"
          "Settings: ~/.config/pokunari/pokunari_1.txt for an installed copy.\n"
          "The same jobs from a terminal: pokunari-cli --help. Manual: man pokunari.\n"
          "\n"
          "  -h, --help     print this and exit\n"
          "      --version  print the version and exit\n",
          0};
}

}  // namespace

std::optional<CommandLineAnswer> AnswerCommandLine(const std::vector<std::string>& args) {
  // Starts at 1 to pass over the program's name. The first option that matches decides, so
  // `--version --help` gives the version; other arguments are passed over.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") return Usage();
    if (args[i] == "--version") return CommandLineAnswer{std::string(POKUNARI_VERSION) + "\n", 0};
  }
  return std::nullopt;
}

void SetUpDesktopIdentity() {
  // Has to come before the icon files are added below: until the resource is registered, the
  // :/icons paths lead nowhere.
  Q_INIT_RESOURCE(icons);  // kept by the linker, from the static library
  QApplication::setApplicationName("pokunari");  // ~/.config/pokunari for an installed copy
  QApplication::setApplicationVersion(POKUNARI_VERSION);
  QGuiApplication::setDesktopFileName(kDesktopFileName);
  QIcon icon;
  for (int size : {48, 128, 256}) icon.addFile(QString(":/icons/jp.pokunari.Pokunari-%1.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(icon);
}
