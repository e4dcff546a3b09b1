// How the window's program presents itself to the desktop and to a
// terminal: its name, the desktop entry it belongs to, its icon, and the
// --help and --version it answers without opening a window.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The desktop entry's name without ".desktop": Wayland's app id, and the
// name docks and task bars match the window to its launcher by.
inline constexpr const char* kDesktopFileName = "jp.pokunari.Pokunari";

// What the command line asks before any window is made: for --help or -h
// the usage, for --version the version, each with status 0; for any other
// command line nothing (the window opens; Qt takes its own options).
struct CommandLineAnswer {
  std::string text;
  int status = 0;
};
std::optional<CommandLineAnswer> AnswerCommandLine(const std::vector<std::string>& args);

// The application's name (its settings folder, and the class of its X11
// window), its desktop entry and its icon; once the application exists.
void SetUpDesktopIdentity();
