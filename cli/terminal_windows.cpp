#include <io.h>
#include <windows.h>

#include <cstdio>

#include "cli/terminal.h"

namespace terminal {

volatile std::sig_atomic_t interrupted = 0;

namespace {
extern "C" void OnInterrupt(int) {
  interrupted = 1;
  std::signal(SIGINT, OnInterrupt);  // the C runtime resets it after each call
}
}  // namespace

void CatchInterrupt() { std::signal(SIGINT, OnInterrupt); }

bool ErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void UseUtf8Output() {
  // The manifest makes the program's code page UTF-8; a console shows its
  // own unless told.
  if (_isatty(_fileno(stdout)) || _isatty(_fileno(stderr))) SetConsoleOutputCP(CP_UTF8);
}

}  // namespace terminal
