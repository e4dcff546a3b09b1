// What pokunari-cli asks of the terminal, where Linux and Windows differ.
#pragma once

#include <csignal>

namespace terminal {

// Set once Ctrl+C was pressed.
extern volatile std::sig_atomic_t interrupted;

// Ctrl+C (on Linux also SIGTERM and SIGHUP) sets `interrupted` instead of
// ending the program; a read that waits (a pipe) is interrupted, not
// restarted.
void CatchInterrupt();

// Whether standard error is a terminal (a console on Windows).
bool ErrorIsTerminal();

// Makes the UTF-8 the program prints through std::cout and std::cerr show
// as such: on Windows a console gets it in UTF-16, its code page left as it
// was; pipes and files get the bytes.
void UseUtf8Output();

}  // namespace terminal
