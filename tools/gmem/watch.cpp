#include "watch.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <gmem.h>

#include "hex_format.h"
#include "output.h"
#include "terminal.h"

namespace gmem::tool {
namespace {

constexpr std::size_t kSize = GMEM_BLOCK_SIZE;
constexpr auto kPause = std::chrono::milliseconds(200);

using Bytes = std::array<unsigned char, kSize>;
using Marks = std::array<bool, kSize>;

// ANSI sequences: bold reverse video for the changed bytes, the cursor and
// the screen.
const Marking kHighlight = {"\x1b[1;7m", "\x1b[0m"};
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kResetAndShowCursor[] = "\x1b[0m\x1b[?25h";
constexpr char kClearScreen[] = "\x1b[2J";
constexpr char kHome[] = "\x1b[H";
constexpr char kClearToLineEnd[] = "\x1b[K";
constexpr char kClearBelow[] = "\x1b[J";

Bytes Snapshot(const unsigned char* block) {
    Bytes bytes;
    std::memcpy(bytes.data(), block, kSize);
    return bytes;
}

// One screen from its top: a title line, then the rows that fit in
// `lines` (all when 0). No newline after the last row, so that a full
// screen does not scroll.
std::string Screen(const Bytes& bytes, const Marks& marked, int lines) {
    const std::size_t rows = RowCount(kSize);
    const std::size_t shown = lines > 0 ? std::min(rows, static_cast<std::size_t>(lines - 1)) : rows;
    std::string screen = kHome;
    screen += "gmem watch: " + std::to_string(kSize) + " bytes, latest change highlighted, Ctrl-C to stop";
    if (shown < rows) screen += " (first " + std::to_string(shown) + " of " + std::to_string(rows) + " rows)";
    screen += kClearToLineEnd;
    for (std::size_t row = 0; row < shown; ++row) {
        const std::size_t offset = row * kBytesPerRow;
        screen += '\n';
        screen += FormatRow(bytes.data() + offset, kSize - offset, offset, marked.data() + offset, kHighlight);
        screen += kClearToLineEnd;
    }
    return screen + kClearBelow;
}

int WatchInPlace(const unsigned char* block) {
    Bytes shown = Snapshot(block);
    Marks marked{};
    int lines = TerminalRows();
    bool ok = PutOut(std::string(kHideCursor) + kClearScreen + Screen(shown, marked, lines));
    while (ok && !Interrupted()) {
        std::this_thread::sleep_for(kPause);
        const Bytes now = Snapshot(block);
        const int now_lines = TerminalRows();
        if (now == shown && now_lines == lines) continue;
        // The marks follow the latest change and stay until the next one.
        if (now != shown) {
            for (std::size_t i = 0; i < kSize; ++i) marked[i] = now[i] != shown[i];
            shown = now;
        }
        const std::string clear = now_lines != lines ? kClearScreen : "";
        lines = now_lines;
        ok = PutOut(clear + Screen(shown, marked, lines));
    }
    // A write cut short by Ctrl-C leaves the stream's error flag set.
    std::clearerr(stdout);
    const bool restored = PutOut(std::string(kResetAndShowCursor) + "\n");
    return (ok || Interrupted()) && restored ? 0 : 1;
}

int WatchPlain(const unsigned char* block) {
    Bytes shown = Snapshot(block);
    bool ok = PutOut(FormatDump(shown.data(), kSize));
    while (ok && !Interrupted()) {
        std::this_thread::sleep_for(kPause);
        const Bytes now = Snapshot(block);
        if (now == shown) continue;
        shown = now;
        ok = PutOut("\n" + FormatDump(shown.data(), kSize));
    }
    return ok || Interrupted() ? 0 : 1;
}

}  // namespace

int Watch(const unsigned char* block) {
    CatchInterrupt();
    if (!StartAnsiTerminal()) return WatchPlain(block);
    const int status = WatchInPlace(block);
    RestoreTerminal();
    return status;
}

}  // namespace gmem::tool
