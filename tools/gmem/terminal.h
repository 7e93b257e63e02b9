// The platform's side of `gmem watch` and `gmem hold`: a screen drawn in
// place, and Ctrl-C.
#pragma once

#include <string>
#include <vector>

namespace gmem::tool {

// In the lines given to DrawScreen, the characters between these two are
// highlighted. Neither is a character a dump shows.
inline constexpr char kMarkOn = '\x01';
inline constexpr char kMarkOff = '\x02';

// True when standard output is a screen that gmem can draw on in place,
// with the cursor hidden: a terminal (POSIX, through ANSI sequences) or a
// Windows console (through the console API, which every console takes,
// Wine's in a window or in a Unix terminal among them, where ANSI sequences
// are not all understood). Not with TERM=dumb. EndScreen undoes what this
// changed.
bool StartScreen();

// Rows and columns of the screen's window; 0 when not known.
int ScreenRows();
int ScreenColumns();

// Draws `lines` from the top of the window, each cut at the window's
// right edge (the marks take no column), clearing what is right of and
// below them. False when the output cannot take it.
bool DrawScreen(const std::vector<std::string>& lines);

// Normal attributes, the cursor shown again on the line below the frame.
bool EndScreen();

// From now on Ctrl-C (and on POSIX SIGTERM and SIGHUP; on Windows closing
// the console) sets a flag instead of ending the process; a second one on
// POSIX ends it as usual, should the first go unanswered.
void CatchInterrupt();
bool Interrupted();
// Returns once Interrupted().
void WaitForInterrupt();

}  // namespace gmem::tool
