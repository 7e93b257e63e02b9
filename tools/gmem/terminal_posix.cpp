#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "terminal.h"

namespace gmem::tool {
namespace {

volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

}  // namespace

// Terminals take ANSI sequences as they are; nothing to switch on or off.
bool StartAnsiTerminal() { return isatty(STDOUT_FILENO) == 1; }
void RestoreTerminal() {}

int TerminalRows() {
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

void CatchInterrupt() {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Not SA_RESTART: a write stuck on the terminal returns at Ctrl-C.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return interrupted != 0; }

}  // namespace gmem::tool
