// The platform's side of `gmem watch`: the terminal standard output goes
// to, and Ctrl-C.
#pragma once

namespace gmem::tool {

// True when standard output is a terminal that now takes ANSI escape
// sequences (Windows consoles need them switched on). RestoreTerminal
// undoes what this changed.
bool StartAnsiTerminal();
void RestoreTerminal();

// Rows of the terminal's window; 0 when not known.
int TerminalRows();

// From now on Ctrl-C sets a flag instead of ending the process (a second
// Ctrl-C on POSIX ends it as usual, should the first go unanswered).
void CatchInterrupt();
bool Interrupted();

}  // namespace gmem::tool
