/*
 * Builds the text of the status report and, beside it, a verdict the caller turns into an exit
 * status. StatusReport opens the object read-only, asks about its locks while the descriptor is
 * open, then judges owner, mode and size from one fstat result. That same result supplies the
 * device and inode by which /proc/locks and each process's descriptors and mappings are matched to
 * the object. The sources are read one after another, so the report is not one atomic snapshot.
 */
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <gmem.h>

#include "linux/holder_locks.h"
#include "linux/library_layout.h"
#include "status.h"

namespace gmem::tool {
namespace {

struct Process {
    long pid = 0;
    std::string name;
    bool holder = false;  // a descriptor of the object with the holder lock
    bool open = false;    // a descriptor of the object
    bool mapped = false;  // the object mapped
};

// The first line of comm, or "?" when it cannot be read, for instance because the process has just
// ended.
std::string ProcessName(const std::string& directory) {
    std::ifstream comm(directory + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "?" : name;
}

// Descriptors of the file, and whether one of them has the holder lock.
void LookAtDescriptors(const std::string& directory, const struct stat& object, Process& process) {
    DIR* fds = opendir((directory + "/fd").c_str());
    // Another user's process usually ends here: the flags stay false, and its lock shows up only
    // in the total from /proc/locks.
    if (fds == nullptr) return;
    while (const dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        struct stat target;
        // stat follows the link in fd/ to the open file itself, so the comparison below works on
        // device and inode and needs no path.
        if (stat((directory + "/fd/" + entry->d_name).c_str(), &target) != 0) continue;
        if (target.st_dev != object.st_dev || target.st_ino != object.st_ino) continue;
        process.open = true;
        // An OFD lock has pid -1 in /proc/locks, so that list cannot say which process has it. The
        // fdinfo of a descriptor lists the locks of its own open file description, which ties the
        // lock to this process.
        std::ifstream info(directory + "/fdinfo/" + entry->d_name);
        for (std::string line; std::getline(info, line);) {
            if (IsHolderLockLine(line, major(object.st_dev), minor(object.st_dev), object.st_ino)) {
                process.holder = true;
            }
        }
    }
    closedir(fds);
}

// "start-end perms offset major:minor inode path", the numbers in hex but the inode.
bool MapsFile(const std::string& directory, const struct stat& object) {
    std::ifstream maps(directory + "/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream in(line);
        std::string range, perms, offset, device;
        unsigned long long inode = 0;
        unsigned file_major = 0, file_minor = 0;
        // Anonymous mappings have no path but still carry five fields, with inode 0, so they parse
        // and then fail the match.
        if (!(in >> range >> perms >> offset >> device >> inode)) continue;
        if (std::sscanf(device.c_str(), "%x:%x", &file_major, &file_minor) != 2) continue;
        if (inode == object.st_ino && file_major == major(object.st_dev) && file_minor == minor(object.st_dev)) {
            return true;
        }
    }
    return false;
}

// Every process this user may look into that has the object open or mapped.
std::vector<Process> ProcessesUsing(const struct stat& object) {
    std::vector<Process> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    const long self = static_cast<long>(getpid());
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Keeps only names that are entirely a number: "self" has no digits to convert, and a name
        // with trailing letters leaves `end` short of the terminator. gmem itself is left out.
        if (end == entry->d_name || *end != '\0' || pid == self) continue;
        const std::string directory = std::string("/proc/") + entry->d_name;
        Process process;
        process.pid = pid;
        LookAtDescriptors(directory, object, process);
        process.mapped = MapsFile(directory, object);
        if (!process.open && !process.mapped) continue;
        process.name = ProcessName(directory);
        found.push_back(process);
    }
    closedir(proc);
    return found;
}

// Falls back to the bare number when the user database has no entry for the uid.
std::string OwnerText(uid_t uid) {
    const passwd* user = getpwuid(uid);
    const std::string id = "uid " + std::to_string(uid);
    return user != nullptr ? std::string(user->pw_name) + " (" + id + ")" : id;
}

// Mode 0600 gives "0600 (rw-------)". The octal part also shows the set-id and sticky bits, which
// the letters leave out.
std::string ModeText(mode_t mode) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
    std::string bits;
    const char letters[] = "rwxrwxrwx";
    // 0400 is the owner's read bit; each shift moves one permission to the right, down to execute
    // for others at i = 8.
    for (int i = 0; i < 9; ++i) bits += (mode & (0400 >> i)) ? letters[i] : '-';
    return std::string(octal) + " (" + bits + ")";
}

std::string Line(const std::string& label, const std::string& value) {
    std::string line = label + ":";
    // Values start at column 10: "size:" gets five spaces, "changing:" one. A longer label would
    // still get one space.
    line.resize(std::max<std::size_t>(line.size() + 1, 10), ' ');
    return line + value + "\n";
}

}  // namespace

std::string StatusReport(BlockVerdict& verdict) {
    const std::string path = BlockPath();
    std::string report = Line("block", path + " (POSIX shared-memory object " + BlockObjectName() + ")");
    const int fd = shm_open(BlockObjectName().c_str(), O_RDONLY | O_CLOEXEC, 0);
    struct stat object;
    if (fd < 0 || fstat(fd, &object) != 0) {
        // ENOENT counts as absence only when the open itself failed; a failed fstat means there is
        // an object that cannot be examined.
        const bool absent = fd < 0 && errno == ENOENT;
        // What this user cannot open, the library cannot either.
        verdict = absent ? BlockVerdict::kNone : BlockVerdict::kRefused;
        if (fd >= 0) close(fd);
        return report + Line("state", absent ? "none: no process holds the block (the next loader makes it)"
                                             : std::string("cannot be opened: ") + std::strerror(errno));
    }
    // An exclusive lock answers yes to both questions, so `held` is also true while the block is
    // being made or removed. Both need the descriptor, hence the close only afterwards.
    const bool held = HasHolderLock(fd);
    const bool changing = IsBeingMadeOrRemoved(fd);
    close(fd);

    report += Line("size", std::to_string(object.st_size) + " bytes");
    report += Line("owner", OwnerText(object.st_uid));
    report += Line("mode", ModeText(object.st_mode));
    const std::string refusal = Refusal(object);
    verdict = refusal.empty() ? BlockVerdict::kUsable : BlockVerdict::kRefused;
    if (!refusal.empty()) report += Line("problem", "the library will not use it: " + refusal);
    if (object.st_size != GMEM_BLOCK_SIZE && refusal.empty()) {
        // A loader remakes a short object that no one holds, and refuses one
        // that a live holder still has.
        const bool refused = held && object.st_size < GMEM_BLOCK_SIZE && !changing;
        if (refused) verdict = BlockVerdict::kRefused;
        report += Line("problem", "not " + std::to_string(GMEM_BLOCK_SIZE) + " bytes (" +
                                      (refused ? "the library will not use it while a holder has it"
                                               : "being made, or not the library's") + ")");
    }

    const int locks = CountHolderLocks(object.st_dev, object.st_ino);
    // CountHolderLocks gives -1 when the list cannot be read; `held` then still tells some from
    // none. It counts shared locks only, so a maker's exclusive lock can leave 0 here while `held`
    // is true.
    std::string holders = locks >= 0 ? std::to_string(locks) : std::string(held ? "some (/proc/locks unreadable)" : "0");
    if (!held) holders += " (no live holder: the bytes are what the last one left; the next loader starts from zeros)";
    report += Line("holders", holders);
    if (changing) report += Line("changing", "a process is making the block or removing it right now");

    const std::vector<Process> processes = ProcessesUsing(object);
    int seen_holders = 0;
    for (const Process& process : processes) {
        seen_holders += process.holder;
        // A process without the lock can still keep the memory in use, so it is listed with the
        // reason, such as "not counted: has it open, maps it".
        std::string what = process.holder ? "holds it" : "not counted:";
        if (!process.holder && process.open) what += " has it open";
        if (!process.holder && process.mapped) what += process.open ? ", maps it" : " maps it";
        report += "  " + std::to_string(process.pid) + " " + process.name + ": " + what + "\n";
    }
    // With 3 locks and 1 holder found above, 2 are reported here. An unreadable list gives -1,
    // which never exceeds the number seen, so nothing is added.
    if (locks > seen_holders) {
        report += "  and " + std::to_string(locks - seen_holders) + " holder(s) in processes gmem cannot look into\n";
    }
    return report;
}

}  // namespace gmem::tool
