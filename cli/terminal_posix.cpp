#include <signal.h>
#include <unistd.h>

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
  sigaction(SIGINT, &action, nullptr);
}

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void UseUtf8Output() {}

}  // namespace terminal
