#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "cli/terminal.h"

namespace terminal {

volatile std::sig_atomic_t interrupted = 0;

namespace {
extern "C" void OnInterrupt(int) { interrupted = 1; }
}  // namespace

void CatchInterrupt() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  // Ctrl+C, a terminal closed, a plain kill: each stops the operation the
  // same way, leaving no half-written file behind.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void UseUtf8Output() {}

}  // namespace terminal
