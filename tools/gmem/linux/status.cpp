/*
 * Builds the text that gmem status prints and the verdict that RunStatus turns into an exit
 * status. StatusReport takes one Inspection from the observer and turns it into labelled lines:
 * place, size, owner, mode, problems, holders, then the processes found. When nothing is at the
 * name it ends early and asks instead for holders of a block whose name is gone. No state is kept
 * between calls.
 */
#include <pwd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <gmem.h>

#include "observer.h"
#include "status.h"

namespace gmem::tool {
namespace {

using gmem::observer::Inspection;
using gmem::observer::Process;

// A uid with no passwd entry is shown by its number alone.
std::string OwnerText(uid_t uid) {
    const passwd* user = getpwuid(uid);
    const std::string id = "uid " + std::to_string(uid);
    return user != nullptr ? std::string(user->pw_name) + " (" + id + ")" : id;
}

// The octal form keeps the setuid, setgid and sticky bits, which the letters leave out. 0400 >> i
// goes from the owner's read bit to the others' execute bit: 0640 gives "0640 (rw-r-----)".
std::string ModeText(mode_t mode) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
    std::string bits;
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) bits += (mode & (0400 >> i)) ? letters[i] : '-';
    return std::string(octal) + " (" + bits + ")";
}

std::string Line(const std::string& label, const std::string& value) {
    std::string line = label + ":";
    // Values start in column 11: "size:" is padded from 5 characters to 10. A longer label still
    // gets one space.
    line.resize(std::max<std::size_t>(line.size() + 1, 10), ' ');
    return line + value + "\n";
}

// No name, but a live holder of a block whose name went (logind's
// RemoveIPC, say): the next loader makes another block, apart from it.
std::string UnnamedHolders() {
    const std::vector<Process> holders = gmem::observer::HoldersOfUnnamedBlock();
    if (holders.empty()) return "";
    std::string text = Line("unnamed", "a block whose name was removed is still held; the next loader makes a new"
                                       " one apart from it (see \"Where the block lives\" in the usage guide)");
    for (const Process& process : holders) {
        text += "  " + std::to_string(process.pid) + " " + process.name + ": maps the unnamed block\n";
    }
    return text;
}

}  // namespace

std::string StatusReport(BlockVerdict& verdict) {
    const std::string path = gmem::observer::BlockPath();
    std::string report =
        Line("block", path + " (POSIX shared-memory object " + gmem::observer::BlockObjectName() + ")");
    const Inspection block = gmem::observer::Inspect();
    // Without an opened object there is no size, owner or mode to print. An absent block is kNone
    // (exit 1); one that cannot be opened is kRefused (exit 3).
    if (block.state != Inspection::State::kObject) {
        const bool absent = block.state == Inspection::State::kAbsent;
        verdict = absent ? BlockVerdict::kNone : BlockVerdict::kRefused;
        report += Line("state", absent ? "none: no process holds the block (the next loader makes it)"
                                       : std::string("cannot be opened: ") + std::strerror(block.open_error));
        return absent ? report + UnnamedHolders() : report;
    }
    const struct stat& object = block.object;
    report += Line("size", std::to_string(object.st_size) + " bytes");
    report += Line("owner", OwnerText(object.st_uid));
    report += Line("mode", ModeText(object.st_mode));
    // Either refusal makes the verdict kRefused. A size other than GMEM_BLOCK_SIZE does not by
    // itself: with both texts empty it gets a problem line below but stays kUsable.
    verdict = block.refusal.empty() && block.size_refusal.empty() ? BlockVerdict::kUsable : BlockVerdict::kRefused;
    if (!block.refusal.empty()) report += Line("problem", "the library will not use it: " + block.refusal);
    if (object.st_size != GMEM_BLOCK_SIZE && block.refusal.empty()) {
        report += Line("problem", "not " + std::to_string(GMEM_BLOCK_SIZE) + " bytes (" +
                                      (!block.size_refusal.empty() ? "the library will not use it while a holder has it"
                                                                   : "being made, or not the library's") + ")");
    }

    // Negative when the locks could not be counted; block.held then decides between "some" and
    // "0".
    const int locks = block.holder_locks;
    std::string holders =
        locks >= 0 ? std::to_string(locks) : std::string(block.held ? "some (/proc/locks unreadable)" : "0");
    if (!block.held) holders += " (no live holder: the bytes are what the last one left; the next loader starts from zeros)";
    report += Line("holders", holders);
    if (block.changing) report += Line("changing", "a process is making the block or removing it right now");

    int seen_holders = 0;
    for (const Process& process : block.processes) {
        seen_holders += process.holder;
        std::string what = process.holder ? "holds it" : "not counted:";
        if (!process.holder && process.open) what += " has it open";
        if (!process.holder && process.mapped) what += process.open ? ", maps it" : " maps it";
        report += "  " + std::to_string(process.pid) + " " + process.name + ": " + what + "\n";
    }
    // Locks belong to open file descriptions, not processes, so a known count of descriptions is
    // the one to compare with them.
    if (block.holder_descriptions >= 0) seen_holders = block.holder_descriptions;
    // With 3 locks and 2 holders seen, 1 is reported as out of reach. An unknown lock count is
    // negative and never adds this line.
    if (locks > seen_holders) {
        report += "  and " + std::to_string(locks - seen_holders) + " holder(s) in processes gmem cannot look into\n";
    }
    return report;
}

}  // namespace gmem::tool
