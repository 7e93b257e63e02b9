#include "observer.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <gmem.h>

#include "block_layout.h"
#include "directory.h"

namespace gmem::observer {
namespace {

std::string ProcessName(const std::string& directory) {
    std::ifstream comm(directory + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "?" : name;
}

// Descriptors of the file, and whether one of them has the holder lock;
// false when the process's descriptors are not this user's to look into.
// One that has just ended has none left to look into: its directory is
// gone (ENOENT), or, caught as it ends, still there with no process
// behind it (ESRCH).
bool LookAtDescriptors(const std::string& directory, const struct stat& object, Process& process) {
    Directory fds(directory + "/fd");
    if (fds.Error() != 0 && fds.Error() != ENOENT && fds.Error() != ESRCH) return false;
    while (const dirent* entry = fds.Next()) {
        if (entry->d_name[0] == '.') continue;
        struct stat target;
        if (stat((directory + "/fd/" + entry->d_name).c_str(), &target) != 0) continue;
        if (target.st_dev != object.st_dev || target.st_ino != object.st_ino) continue;
        process.open = true;
        std::ifstream info(directory + "/fdinfo/" + entry->d_name);
        for (std::string line; std::getline(info, line);) {
            if (IsHolderLockLine(line, major(object.st_dev), minor(object.st_dev), object.st_ino)) {
                process.holder = true;
                process.holder_fds.push_back(std::atoi(entry->d_name));
            }
        }
    }
    return true;
}

// One line of /proc/PID/maps: "start-end perms offset major:minor inode
// path", the numbers in hex but the inode; the path may be missing.
struct Mapping {
    unsigned file_major = 0, file_minor = 0;
    unsigned long long inode = 0;
    std::string path;
};

bool ReadMapping(const std::string& line, Mapping& mapping) {
    std::istringstream in(line);
    std::string range, perms, offset, device;
    if (!(in >> range >> perms >> offset >> device >> mapping.inode)) return false;
    if (std::sscanf(device.c_str(), "%x:%x", &mapping.file_major, &mapping.file_minor) != 2) return false;
    std::getline(in >> std::ws, mapping.path);
    return true;
}

// Whether a line of the process's maps satisfies `matches`.
template <typename Match>
bool MapsAny(const std::string& directory, Match matches) {
    std::ifstream maps(directory + "/maps");
    Mapping mapping;
    for (std::string line; std::getline(maps, line);) {
        if (ReadMapping(line, mapping) && matches(mapping)) return true;
    }
    return false;
}

// Every process but this one under /proc, by its directory and pid.
template <typename Visit>
void EachOtherProcess(Visit visit) {
    Directory proc("/proc");
    const long self = static_cast<long>(getpid());
    while (const dirent* entry = proc.Next()) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid == self) continue;
        visit(std::string("/proc/") + entry->d_name, pid);
    }
}

// Every process this user may look into that has the object open or mapped;
// `all_seen` tells whether there was no other.
std::vector<Process> ProcessesUsing(const struct stat& object, bool& all_seen) {
    std::vector<Process> found;
    all_seen = true;
    EachOtherProcess([&](const std::string& directory, long pid) {
        Process process;
        process.pid = pid;
        all_seen &= LookAtDescriptors(directory, object, process);
        process.mapped = MapsAny(directory, [&](const Mapping& mapping) {
            return mapping.inode == object.st_ino && mapping.file_major == major(object.st_dev) &&
                   mapping.file_minor == minor(object.st_dev);
        });
        if (!process.open && !process.mapped) return;
        process.name = ProcessName(directory);
        found.push_back(process);
    });
    return found;
}

int HolderLock(int fd) { return gmem_holder_lock_held(fd, gmem_fcntl_lock); }

// The open file descriptions with a holder lock among `processes`: each
// holder's own, counted once however many processes share it (a fork
// child made without the library's handlers shares its parent's). -1 when
// the kernel cannot compare two descriptors (kcmp).
int HolderDescriptions(const std::vector<Process>& processes) {
    std::vector<std::pair<long, int>> distinct;
    for (const Process& process : processes) {
        for (const int fd : process.holder_fds) {
            bool seen = false;
            for (const auto& [pid, other] : distinct) {
                const long same = syscall(SYS_kcmp, static_cast<pid_t>(process.pid), static_cast<pid_t>(pid),
                                          KCMP_FILE, static_cast<unsigned long>(fd), static_cast<unsigned long>(other));
                if (same < 0) return -1;
                seen |= same == 0;
            }
            if (!seen) distinct.emplace_back(process.pid, fd);
        }
    }
    return static_cast<int>(distinct.size());
}

}  // namespace

std::string BlockObjectName() {
    char name[GMEM_OBJECT_NAME_CAPACITY];
    return gmem_object_name(name, sizeof name, GMEM_BLOCK_NAME, geteuid()) ? name : "";
}

std::string BlockPath() { return GMEM_SHM_DIRECTORY + BlockObjectName(); }

bool HasHolderLock(int fd) { return gmem_holder_lock_is_held(HolderLock(fd)) != 0; }

bool IsBeingMadeOrRemoved(int fd) { return HolderLock(fd) == F_WRLCK; }

// "N: OFDLCK ADVISORY  READ -1 fe:00:10952737 0 0", in fdinfo after "lock:\t".
bool IsHolderLockLine(const std::string& line, unsigned major, unsigned minor, ino_t inode) {
    std::istringstream in(line.rfind("lock:", 0) == 0 ? line.substr(5) : line);
    std::string number, kind, advisory, type, pid, file, start, end;
    if (!(in >> number >> kind)) return false;
    if (kind == "->") return false;
    if (!(in >> advisory >> type >> pid >> file >> start >> end)) return false;
    unsigned file_major = 0, file_minor = 0;
    unsigned long long file_inode = 0;
    char rest = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu%c", &file_major, &file_minor, &file_inode, &rest) != 3) return false;
    const std::string byte = std::to_string(GMEM_HOLDER_BYTE);
    return kind == "OFDLCK" && type == "READ" && file_major == major && file_minor == minor &&
           file_inode == static_cast<unsigned long long>(inode) && start == byte && end == byte;
}

int CountHolderLocks(dev_t device, ino_t inode) {
    // Two reads that agree on this object's lines; the rest of the list
    // belongs to every other file of the machine and may change all the
    // while.
    constexpr int kReads = 10;
    std::string before;
    for (int read = 0; read < kReads; ++read) {
        std::ifstream locks("/proc/locks");
        if (!locks) return -1;
        std::string ours;
        for (std::string line; std::getline(locks, line);) {
            // The ordinal before the first ':' moves with the rest of the list.
            if (IsHolderLockLine(line, major(device), minor(device), inode)) ours += line.substr(line.find(':')) + '\n';
        }
        if (read > 0 && ours == before) {
            int count = 0;
            for (const char c : ours) count += c == '\n';
            return count;
        }
        before = ours;
    }
    return kLocksUnsteady;
}

Inspection Inspect() {
    Inspection inspection;
    // O_RDONLY, no O_CREAT: a missing block stays missing.
    const int fd = shm_open(BlockObjectName().c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0 || fstat(fd, &inspection.object) != 0) {
        inspection.open_error = errno;
        // What this user cannot open, the library cannot either.
        inspection.state = fd < 0 && errno == ENOENT ? Inspection::State::kAbsent : Inspection::State::kUnopenable;
        if (fd >= 0) close(fd);
        return inspection;
    }
    inspection.state = Inspection::State::kObject;
    const int lock = HolderLock(fd);
    close(fd);
    inspection.held = gmem_holder_lock_is_held(lock) != 0;
    inspection.changing = lock == F_WRLCK;
    if (const char* cause = gmem_object_refusal(&inspection.object, geteuid())) {
        inspection.refusal = std::string("it ") + cause;
    } else if (const char* why = gmem_size_refusal(inspection.object.st_size, GMEM_BLOCK_SIZE,
                                                   inspection.held && !inspection.changing)) {
        inspection.size_refusal = std::string("it ") + why;
    }
    bool all_seen = false;
    inspection.processes = ProcessesUsing(inspection.object, all_seen);
    inspection.holder_descriptions = HolderDescriptions(inspection.processes);
    // Where every process could be looked into, each holder's description
    // was seen in its own process, which is exact; /proc/locks, read a page
    // at a time while the machine's other locks come and go, is not, and is
    // taken only for holders in processes this user cannot look into.
    if (all_seen && inspection.holder_descriptions >= 0) {
        inspection.holder_locks = inspection.holder_descriptions;
        return inspection;
    }
    int locks = CountHolderLocks(inspection.object.st_dev, inspection.object.st_ino);
    if (locks == kLocksUnsteady) locks = inspection.holder_descriptions;
    if (locks >= 0 && inspection.holder_descriptions > locks) locks = inspection.holder_descriptions;
    inspection.holder_locks = locks;
    return inspection;
}

std::vector<Process> HoldersOfUnnamedBlock() {
    const std::string removed = BlockPath() + " (deleted)";
    // On this /dev/shm: another mount namespace's shows its own removed
    // block under the same path, on a file system of its own.
    struct stat shm;
    if (stat(GMEM_SHM_DIRECTORY, &shm) != 0) return {};
    const auto ours = [&](const Mapping& mapping) {
        return mapping.path == removed && mapping.file_major == major(shm.st_dev) &&
               mapping.file_minor == minor(shm.st_dev);
    };
    std::vector<Process> found;
    EachOtherProcess([&](const std::string& directory, long pid) {
        if (!MapsAny(directory, ours)) return;
        Process process;
        process.pid = pid;
        process.name = ProcessName(directory);
        process.mapped = true;
        found.push_back(process);
    });
    return found;
}

}  // namespace gmem::observer
