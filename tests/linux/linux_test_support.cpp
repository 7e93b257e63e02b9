/*
 * Looks up files by path for the tests, splits a load-failure report into its parts, and checks
 * for root. The functions share no state and may be called in any order.
 */
#include "linux_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"

namespace gmem::linux_test {

std::string Built(const std::string& name) { return support::ProgramDirectory() + name; }

bool PathExists(const std::string& path) {
    struct stat st;
    // lstat examines the name itself, so a dangling symbolic link still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::string FileBytes(const std::string& path) {
    std::string bytes;
    // O_NONBLOCK keeps the open from waiting for a writer if the path names a FIFO.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return bytes;
}

// The outputs may already be overwritten when this returns false, so use them only after true.
bool ParseReport(const std::string& report, std::uint32_t& offset, std::string& message, std::string& cause) {
    const std::string head = "Application Error\nException Exception in module libgmem.so.1 at ";
    const std::size_t digits = head.size();
    if (report.compare(0, digits, head) != 0 || report.size() < digits + 10) return false;
    offset = 0;
    for (std::size_t i = digits; i < digits + 8; ++i) {
        const char c = report[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
        // 0000001A ends as 1 * 16 + 10 = 26; eight digits exactly fill the 32 bits.
        offset = offset * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    if (report.compare(digits + 8, 2, ".\n") != 0) return false;
    // "<message>.\n", then at most one "cause: <text>\n".
    const std::size_t message_start = digits + 10;
    const std::size_t message_end = report.find('\n', message_start);
    if (message_end == std::string::npos || message_end == message_start ||
        report[message_end - 1] != '.') {
        return false;
    }
    message = report.substr(message_start, message_end - 1 - message_start);
    const std::string rest = report.substr(message_end + 1);
    cause.clear();
    if (rest.empty()) return true;
    const std::string label = "cause: ";
    if (rest.compare(0, label.size(), label) != 0 || rest.back() != '\n') return false;
    // The newline test above rules out a bare label, so the length cannot wrap: for a one-letter
    // cause it is 9 - 7 - 1 = 1.
    cause = rest.substr(label.size(), rest.size() - label.size() - 1);
    return !cause.empty() && cause.find('\n') == std::string::npos;
}

bool RunningAsRoot() { return geteuid() == 0; }

}  // namespace gmem::linux_test
