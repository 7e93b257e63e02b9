#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "output.h"
#include "terminal.h"

namespace gmem::tool {
namespace {

volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Bold reverse video for the marked characters; the cursor and the screen.
constexpr char kHighlight[] = "\x1b[1;7m";
constexpr char kNormal[] = "\x1b[0m";
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kClearScreen[] = "\x1b[2J";
constexpr char kHome[] = "\x1b[H";
constexpr char kClearToLineEnd[] = "\x1b[K";
constexpr char kClearBelow[] = "\x1b[J";

int rows_drawn = -1;  // -1: nothing drawn yet, the screen to clear first

}  // namespace

bool StartScreen() {
    // A dumb terminal takes no cursor movement: it gets the plain dumps.
    const char* term = std::getenv("TERM");
    if (isatty(STDOUT_FILENO) != 1 || (term != nullptr && std::strcmp(term, "dumb") == 0)) return false;
    rows_drawn = -1;
    return PutOut(std::string(kHideCursor) + kClearScreen);
}

int ScreenRows() {
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

int ScreenColumns() {
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

// No newline after the last line, so that a full screen does not scroll.
bool DrawScreen(const std::vector<std::string>& lines) {
    const bool fewer = rows_drawn >= 0 && lines.size() < static_cast<std::size_t>(rows_drawn);
    std::string screen = fewer ? std::string(kClearScreen) + kHome : std::string(kHome);
    // A line longer than the window would wrap, and push the title off.
    const int columns = ScreenColumns();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) screen += '\n';
        int shown = 0;
        for (char c : lines[i]) {
            if (c == kMarkOn) screen += kHighlight;
            else if (c == kMarkOff) screen += kNormal;
            else if (columns <= 0 || shown < columns) {
                screen += c;
                ++shown;
            }
        }
        screen += std::string(kNormal) + kClearToLineEnd;
    }
    rows_drawn = static_cast<int>(lines.size());
    return PutOut(screen + kClearBelow);
}

bool EndScreen() { return PutOut(std::string(kNormal) + kShowCursor + "\n"); }

void CatchInterrupt() {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Not SA_RESTART: a write stuck on the terminal returns at Ctrl-C.
    action.sa_flags = SA_RESETHAND;
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

bool Interrupted() { return interrupted != 0; }

void WaitForInterrupt() {
    // The signals blocked but while suspended, so that none comes between
    // the check and the wait.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    for (int signal : kSignals) sigaddset(&blocked, signal);
    sigprocmask(SIG_BLOCK, &blocked, &before);
    while (!Interrupted()) sigsuspend(&before);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace gmem::tool
