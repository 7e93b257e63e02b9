#include "watch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hex_format.h"
#include "output.h"
#include "terminal.h"

namespace gmem::tool {
namespace {

constexpr std::size_t kSize = GMEM_BLOCK_SIZE;

using Marks = std::array<bool, kSize>;

const Marking kMarking = {std::string(1, kMarkOn), std::string(1, kMarkOff)};

// NO_COLOR set to anything but "" asks for no highlight (no-color.org).
bool Highlights() {
    const char* no_color = std::getenv("NO_COLOR");
    return no_color == nullptr || *no_color == '\0';
}

// What watch says of a block that is not simply held; "" when it is.
std::string StateNote(const BlockLook& look) {
    switch (look.state) {
    case BlockState::kAbsent:
        return "no block now: its last holder left (the bytes shown are the last seen; watching for a new block)";
    case BlockState::kNoLiveHolder:
        return "no live holder: these bytes are what the last one left; the next loader starts from zeros";
    case BlockState::kUnreadable:
        return look.problem;
    case BlockState::kHeld:
        break;
    }
    return "";
}

// The states whose bytes are worth comparing. In the others both loops keep the bytes they showed
// last.
bool HasBytes(const BlockLook& look) {
    return look.state == BlockState::kHeld || look.state == BlockState::kNoLiveHolder;
}

// One screen from its top: a title line, then the rows that fit in
// `lines` (all when 0).
std::vector<std::string> Frame(const BlockBytes& bytes, const Marks& marked, const std::string& note, int lines) {
    const std::size_t rows = RowCount(kSize);
    // One line goes to the title, so a window of 24 lines shows 23 rows, and one of a single line
    // shows none.
    const std::size_t shown = lines > 0 ? std::min(rows, static_cast<std::size_t>(std::max(lines - 1, 0))) : rows;
    // Short enough for an 80-column console with the row count.
    const bool highlights = Highlights();
    std::string title = highlights ? "gmem watch: latest change highlighted, Ctrl-C stops" : "gmem watch: Ctrl-C stops";
    if (shown < rows) title += " (first " + std::to_string(shown) + " of " + std::to_string(rows) + " rows)";
    if (!note.empty()) title = "gmem watch: " + note;
    std::vector<std::string> frame = {title};
    for (std::size_t row = 0; row < shown; ++row) {
        const std::size_t offset = row * kBytesPerRow;
        // The length passed is what is left of the block: at offset 992 that is 8 bytes, so the
        // last row does not read past the end.
        frame.push_back(FormatRow(bytes.data() + offset, kSize - offset, offset,
                                  highlights ? marked.data() + offset : nullptr, kMarking));
    }
    return frame;
}

bool WatchInPlace(BlockLook look) {
    BlockBytes shown = look.bytes;
    Marks marked{};
    std::string note = StateNote(look);
    int lines = ScreenRows();
    int columns = ScreenColumns();
    bool ok = DrawScreen(Frame(shown, marked, note, lines));
    while (ok && !Interrupted()) {
        std::this_thread::sleep_for(kLookEvery);
        look = LookAtBlock();
        const std::string now_note = StateNote(look);
        const int now_lines = ScreenRows();
        const int now_columns = ScreenColumns();
        const bool changed = HasBytes(look) && look.bytes != shown;
        if (!changed && now_note == note && now_lines == lines && now_columns == columns) continue;
        // The marks follow the latest change and stay until the next one.
        if (changed) {
            for (std::size_t i = 0; i < kSize; ++i) marked[i] = look.bytes[i] != shown[i];
            shown = look.bytes;
        }
        note = now_note;
        lines = now_lines;
        columns = now_columns;
        ok = DrawScreen(Frame(shown, marked, note, lines));
    }
    return ok;
}

bool WatchPlain(BlockLook look) {
    BlockBytes shown = look.bytes;
    std::string note = StateNote(look);
    if (!note.empty()) std::fprintf(stderr, "gmem: %s\n", note.c_str());
    bool ok = PutOut(FormatDump(shown.data(), kSize));
    while (ok && !Interrupted()) {
        std::this_thread::sleep_for(kLookEvery);
        look = LookAtBlock();
        const std::string now_note = StateNote(look);
        if (now_note != note) {
            std::fprintf(stderr, "gmem: %s\n", now_note.empty() ? "the block is held again" : now_note.c_str());
            note = now_note;
        }
        // Comes after the note is handled, since a block that goes away has a note to print but no
        // bytes.
        if (!HasBytes(look) || look.bytes == shown) continue;
        shown = look.bytes;
        ok = PutOut("\n" + FormatDump(shown.data(), kSize));
    }
    return ok;
}

}  // namespace

int Watch(const BlockLook& first) {
    CatchInterrupt();
    const bool screen = StartScreen();
    bool ok = screen ? WatchInPlace(first) : WatchPlain(first);
    if (screen) {
        // A write cut short by Ctrl-C leaves the stream's error flag set.
        std::clearerr(stdout);
        // EndScreen stands first so that it runs even after a failed draw. A draw that failed once
        // Ctrl-C was pressed counts as a normal end, but a failure to restore the screen does not.
        ok = EndScreen() && (ok || Interrupted());
    } else {
        ok = ok || Interrupted();
    }
    if (ok) return 0;
    std::fprintf(stderr, "gmem: %s\n", OutputFailure().c_str());
    return 1;
}

}  // namespace gmem::tool
