// Linux only: `gmem watch` in a real terminal (a tmux pane), Ctrl-C as a
// signal, and the object in /dev/shm as status and the library see it:
// one the library cannot set up, a killed holder's, who holds it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "block_holders.h"
#include "child_process.h"
#include "linux/linux_test_support.h"
#include "tool_test_support.h"

namespace {

using gmem::linux_test::BlockObjectPath;
using gmem::linux_test::PathExists;
using gmem::support::ProgramResult;
using gmem::testing::Holder;
using gmem::testing::Join;
using gmem::testing::Leave;
using namespace gmem::tool_test;

// A tmux server of its own (its socket in a fresh directory) with one
// pane of `width` x `height` that runs `command` under sh.
class Tmux {
public:
    Tmux(int width, int height, const std::string& command) {
        char directory[] = "/tmp/gmem-tmux-XXXXXX";
        if (mkdtemp(directory) == nullptr) return;
        directory_ = directory;
        std::ofstream(directory_ + "/tmux.conf") << "set -g status off\n"
                                                    "set -g default-shell /bin/sh\n";
        started_ = Run({"-f", directory_ + "/tmux.conf", "new-session", "-d", "-s", "gmem", "-x",
                        std::to_string(width), "-y", std::to_string(height), command})
                       .status == 0;
    }
    ~Tmux() {
        if (started_) Run({"kill-server"});
        if (!directory_.empty()) std::filesystem::remove_all(directory_);
    }

    bool Started() const { return started_; }

    ProgramResult Run(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {GMEM_TMUX, "-S", directory_ + "/socket"};
        argv.insert(argv.end(), args.begin(), args.end());
        return gmem::support::RunProgram(argv);
    }

    // The pane as shown; with `escapes`, its attributes as ANSI sequences.
    std::string Screen(bool escapes = false) const {
        std::vector<std::string> args = {"capture-pane", "-p", "-t", "gmem"};
        if (escapes) args.push_back("-e");
        return Run(args).out;
    }

    // A tmux format such as #{cursor_flag}, for the pane.
    std::string Format(const std::string& format) const {
        const std::string out = Run({"display-message", "-p", "-t", "gmem", format}).out;
        return out.substr(0, out.find('\n'));
    }

    // Polls the pane until `ready` holds; false after a minute, there only
    // so that a broken tool cannot hang the test.
    bool WaitFor(const std::function<bool(const std::string& screen)>& ready, std::string& screen) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            screen = Screen();
            if (ready(screen)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    std::string directory_;
    bool started_ = false;
};

// The pane's command: gmem watch, then a line with its exit status, then a
// shell that waits, so that the pane (and what gmem left there) stays. The
// trap keeps sh itself from ending at Ctrl-C.
std::string WatchCommand() {
    return "trap true INT; '" + Tool() + "' watch; echo \"gmem ended with $?\"; exec sleep 600";
}

// Ctrl-C in the pane; the screen once the pane's shell has said how gmem
// ended.
std::string EndWatch(const Tmux& tmux) {
    tmux.Run({"send-keys", "-t", "gmem", "C-c"});
    std::string screen;
    tmux.WaitFor([](const std::string& now) { return now.find("gmem ended with") != std::string::npos; }, screen);
    return screen;
}

// The characters of a captured pane that show highlighted (reverse video),
// line by line: "<row offset>=<characters>;" for each line that has any.
std::string Highlighted(const std::string& escaped_screen) {
    std::string result;
    for (const std::string& line : Lines(escaped_screen)) {
        std::string plain, marked;
        bool on = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\x1b' || i + 1 >= line.size() || line[i + 1] != '[') {
                plain += line[i];
                if (on) marked += line[i];
                continue;
            }
            const std::size_t end = line.find_first_of("ABCDEFGHJKSTfmhlsu", i + 2);
            if (end == std::string::npos) break;
            if (line[end] == 'm') {
                std::string parameters = line.substr(i + 2, end - i - 2) + ";";
                for (std::size_t at = 0, next; (next = parameters.find(';', at)) != std::string::npos;
                     at = next + 1) {
                    const std::string parameter = parameters.substr(at, next - at);
                    if (parameter == "7") on = true;
                    if (parameter.empty() || parameter == "0" || parameter == "27") on = false;
                }
            }
            i = end;
        }
        if (!marked.empty()) result += plain.substr(0, 8) + "=" + marked + ";";
    }
    return result;
}

// The rows a watch screen shows below its title, read back as bytes.
bool ShownBytes(const std::string& screen, std::string& bytes) {
    std::vector<std::string> lines = Lines(screen);
    if (lines.empty() || lines[0].rfind("gmem watch:", 0) != 0) return false;
    lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return ReadDump(lines, bytes);
}

TEST(WatchInATerminalTest, RedrawsInPlaceHighlightsTheLatestChangeAndEndsAtCtrlC) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->Request("write 0 early"), "ok");
    std::string expected = BlockWith(kZeros, 0, "early");
    Tmux tmux(100, 70, WatchCommand());
    ASSERT_TRUE(tmux.Started()) << "cannot start " << GMEM_TMUX << " (scripts/install-deps.sh installs it)";

    std::string screen, bytes;
    const auto shows = [&](const std::string& wanted) {
        return [&, wanted](const std::string& now) { return ShownBytes(now, bytes) && bytes == wanted; };
    };
    ASSERT_TRUE(tmux.WaitFor(shows(expected), screen)) << screen;
    EXPECT_EQ(Highlighted(tmux.Screen(true)), "") << "nothing has changed yet";
    EXPECT_EQ(tmux.Format("#{cursor_flag}"), "0") << "the cursor shows";

    // Each change stays highlighted until the next, across rows too.
    const struct {
        std::size_t offset;
        std::string text;
        std::string highlighted;
    } changes[] = {
        {33, "ABC", "00000020=414243ABC;"},
        {990, "xyz", "000003d0=7879xy;000003e0=7az;"},
    };
    for (const auto& change : changes) {
        ASSERT_EQ(holder->Request("write " + std::to_string(change.offset) + " " + change.text), "ok");
        expected = BlockWith(expected, change.offset, change.text);
        ASSERT_TRUE(tmux.WaitFor(shows(expected), screen)) << screen;
        EXPECT_EQ(Highlighted(tmux.Screen(true)), change.highlighted) << change.text;
    }
    EXPECT_EQ(tmux.Format("#{history_size}"), "0") << "the screen scrolled: not redrawn in place";

    screen = EndWatch(tmux);
    EXPECT_NE(screen.find("gmem ended with 0"), std::string::npos) << screen;
    EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1") << "the cursor was left hidden";
    EXPECT_EQ(Highlighted(tmux.Screen(true)).find("gmem end"), std::string::npos) << "the highlight was left on";
    Leave(holder);
}

TEST(WatchInATerminalTest, AShortTerminalShowsTheFirstRowsWithoutScrolling) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    Tmux tmux(100, 20, WatchCommand());
    ASSERT_TRUE(tmux.Started()) << "cannot start " << GMEM_TMUX;
    std::string screen, bytes;
    const std::string expected = BlockWith(kZeros, 300, "seen");
    ASSERT_EQ(holder->Request("write 300 seen"), "ok");
    ASSERT_TRUE(tmux.WaitFor(
        [&](const std::string& now) { return ShownBytes(now, bytes) && bytes == expected.substr(0, 19 * 16); },
        screen))
        << screen;
    EXPECT_NE(screen.find("(first 19 of 63 rows)"), std::string::npos) << screen;
    EXPECT_EQ(tmux.Format("#{history_size}"), "0") << "the screen scrolled";
    EXPECT_NE(EndWatch(tmux).find("gmem ended with 0"), std::string::npos);
    Leave(holder);
}

// A terminal narrower than a row: each line is cut at the edge instead of
// wrapping, so the title stays on top and every row on a line of its own.
TEST(WatchInATerminalTest, ANarrowTerminalShowsTheStartOfEachRowAndKeepsTheTitle) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->Request("write 16 narrow"), "ok");
    Tmux tmux(40, 12, WatchCommand());
    ASSERT_TRUE(tmux.Started()) << "cannot start " << GMEM_TMUX;
    std::string screen;
    const std::string row1 = "00000010: 6e61 7272 6f77 0000 0000 0000";  // the first 40 columns
    ASSERT_TRUE(tmux.WaitFor(
        [&](const std::string& now) {
            const std::vector<std::string> lines = Lines(now);
            return lines.size() > 2 && lines[2] == row1;
        },
        screen))
        << screen;
    const std::vector<std::string> lines = Lines(screen);
    EXPECT_EQ(lines[0], std::string("gmem watch: latest change highlighted, Ctrl-C stops").substr(0, 40)) << screen;
    EXPECT_EQ(lines[1], "00000000: 0000 0000 0000 0000 0000 0000") << screen;
    for (std::size_t i = 1; i < lines.size() && i < 12; ++i) {
        char offset[16];
        std::snprintf(offset, sizeof offset, "%08zx: ", 16 * (i - 1));
        EXPECT_EQ(lines[i].rfind(offset, 0), 0u) << "line " << i << " of\n" << screen;
    }
    EXPECT_EQ(tmux.Format("#{history_size}"), "0") << "the screen scrolled";
    EXPECT_NE(EndWatch(tmux).find("gmem ended with 0"), std::string::npos);
    Leave(holder);
}

// gmem watch on a terminal of its own (a pseudo-terminal this test reads
// raw), with `environment` ("NAME=value") added to its own.
class WatchOnAPty {
public:
    explicit WatchOnAPty(const std::vector<std::string>& environment) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
            const std::string tool = Tool();
            execl(tool.c_str(), tool.c_str(), "watch", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~WatchOnAPty() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    bool Started() const { return pid_ > 0; }

    // Reads what gmem wrote until its text, escape sequences left out,
    // holds `wanted`; false after a minute (a bound only so that a broken
    // tool cannot hang the test) or at the terminal's end.
    bool ReadUntil(const std::string& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (WithoutEscapes(output_).find(wanted) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline || ReadSome(100) == kEnd) return false;
        }
        return true;
    }

    // Ctrl-C, then everything up to gmem's end; its exit status.
    int End() {
        kill(pid_, SIGINT);
        while (ReadSome(60000) == kRead) {
        }
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, 0);
        pid_ = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& Output() const { return output_; }

private:
    // `text` without its CSI sequences (ESC [ parameters, a final letter).
    static std::string WithoutEscapes(const std::string& text) {
        std::string plain;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 2, "\x1b[") != 0) {
                plain += text[i];
                continue;
            }
            i += 2;
            while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
        }
        return plain;
    }

    enum Read { kRead, kNothingYet, kEnd };

    // kEnd at the end of the output (EIO once gmem has gone).
    Read ReadSome(int timeout_ms) {
        pollfd ready = {master_, POLLIN, 0};
        const int polled = poll(&ready, 1, timeout_ms);
        if (polled == 0) return kNothingYet;
        if (polled < 0) return kEnd;
        char buffer[4096];
        const ssize_t count = read(master_, buffer, sizeof buffer);
        if (count <= 0) return kEnd;
        output_.append(buffer, static_cast<std::size_t>(count));
        return kRead;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
};

// TERM=dumb: dumps one after another with no escape at all; NO_COLOR: drawn
// in place, with no highlight; neither: the highlight, which shows the test
// would see one.
TEST(WatchInATerminalTest, HonoursTermDumbAndNoColor) {
    const std::string highlight = "\x1b[1;7m";
    const struct {
        std::vector<std::string> environment;
        bool escapes;
        bool highlighted;
    } cases[] = {
        {{"TERM=dumb"}, false, false},
        {{"TERM=dumb", "NO_COLOR=1"}, false, false},
        {{"TERM=xterm", "NO_COLOR=1"}, true, false},
        {{"TERM=xterm"}, true, true},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& variable : c.environment) name += variable + " ";
        Holder holder = Join();
        ASSERT_TRUE(holder);
        WatchOnAPty watch(c.environment);
        ASSERT_TRUE(watch.Started()) << name;
        ASSERT_TRUE(watch.ReadUntil("000003e0: ")) << name << "no first dump:\n" << watch.Output();
        ASSERT_EQ(holder->Request("write 33 ABC"), "ok");
        ASSERT_TRUE(watch.ReadUntil(".ABC.")) << name << "the change does not show:\n" << watch.Output();
        EXPECT_EQ(watch.End(), 0) << name;
        const std::string& out = watch.Output();
        EXPECT_EQ(out.find('\x1b') != std::string::npos, c.escapes) << name << out;
        EXPECT_EQ(out.find(highlight) != std::string::npos, c.highlighted) << name << out;
        if (!c.escapes) {
            // Two whole dumps, the second after an empty line (CR LF on a terminal).
            EXPECT_NE(out.find("\r\n\r\n00000000: "), std::string::npos) << name << out;
            EXPECT_NE(out.find("00000020: 0041 4243 0000"), std::string::npos) << name << out;
        }
        Leave(holder);
    }
}

// watch and hold end with 0 at Ctrl-C, and at SIGTERM and SIGHUP; hold
// lets the block go as it ends, so it is gone when hold was its only holder.
TEST(WatchAndHoldTest, EndWithStatus0AtTheSignalsThatAskAProgramToEnd) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        auto hold = gmem::support::ChildProcess::Start(Tool(), {"hold"});
        ASSERT_TRUE(hold);
        EXPECT_EQ(hold->ReadLine(), "gmem: holding a new block of zeros (" + BlockObjectPath() + ") until Ctrl-C");
        auto watch = gmem::support::ChildProcess::Start(Tool(), {"watch"});
        ASSERT_TRUE(watch);
        // The first row is out, so the handler is in place.
        EXPECT_EQ(watch->ReadLine().rfind("00000000: ", 0), 0u);
        ASSERT_EQ(kill(static_cast<pid_t>(watch->Id()), signal), 0);
        EXPECT_EQ(watch->Wait(), 0) << "watch, signal " << signal;
        ASSERT_EQ(kill(static_cast<pid_t>(hold->Id()), signal), 0);
        EXPECT_EQ(hold->Wait(), 0) << "hold, signal " << signal;
        EXPECT_FALSE(PathExists(BlockObjectPath())) << "hold left the name, signal " << signal;
    }
}

// A name the library cannot use: a directory there. Looking says what is
// wrong without loading the library (status with 3); hold loads it and gets
// its report.
TEST(ToolLinuxTest, AnObjectThatIsNoBlockIsRefused) {
    const std::string path = BlockObjectPath();
    ASSERT_FALSE(PathExists(path)) << "the name is not free to begin with";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"dump"}, "gmem: " + path + " is not a regular file, so not a block\n"},
        {{"watch"}, "gmem: " + path + " is not a regular file, so not a block\n"},
        {{"write", "0", "41"}, "gmem: " + path + " is not a regular file, so not a block\n"},
        {{"hold"}, "gmem: libgmem.so.1 could not set the block up\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = Gmem(c.args);
        EXPECT_EQ(result.status, 1) << c.args[0];
        EXPECT_EQ(result.out, "") << c.args[0];
        ASSERT_GE(result.err.size(), c.err.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - c.err.size()), c.err) << result.err;
    }
    EXPECT_NE(Gmem({"hold"}).err.find("Application Error\n"), std::string::npos) << "the library's report";
    const ProgramResult status = Gmem({"status"});
    EXPECT_EQ(status.status, 3) << "status: a block the library refuses";
    EXPECT_NE(status.out.find("the library will not use it: it is not a regular file"), std::string::npos)
        << status.out;
    rmdir(path.c_str());
}

// status exits with 3 on a file at the name that the library refuses, as
// hold shows it does, and with 0 on the same file once the library would
// take it (nobody holds it: the next loader makes it afresh).
TEST(ToolLinuxTest, StatusExitsWith3WhereTheLibraryWouldRefuseTheBlock) {
    const std::string path = BlockObjectPath();
    ASSERT_FALSE(PathExists(path)) << "the name is not free to begin with";
    // A second name (a hard link) makes the file someone else's to keep.
    const std::string link_path = path + ".link";
    const struct {
        mode_t mode;
        bool second_link;
        int status;
        std::string problem;
    } cases[] = {
        {0644, false, 3, "problem:  the library will not use it: it is open to group or others\n"},
        {0660, false, 3, "problem:  the library will not use it: it is open to group or others\n"},
        {0600, true, 3, "problem:  the library will not use it: it has more than one link\n"},
        {0600, false, 0, ""},
    };
    for (const auto& c : cases) {
        std::ofstream(path) << std::string(GMEM_BLOCK_SIZE, 'x');
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (c.second_link) {
            ASSERT_EQ(link(path.c_str(), link_path.c_str()), 0);
        }
        const ProgramResult status = Gmem({"status"});
        EXPECT_EQ(status.status, c.status) << std::oct << c.mode << "\n" << status.out;
        if (c.problem.empty()) {
            EXPECT_EQ(status.out.find("problem:"), std::string::npos) << status.out;
        } else {
            EXPECT_NE(status.out.find(c.problem), std::string::npos) << status.out;
            EXPECT_EQ(Gmem({"hold"}).status, 1) << "the library took a block status calls refused";
        }
        std::remove(path.c_str());
        std::remove(link_path.c_str());
    }

    // Cut short under a live holder: refused until it is whole again.
    Holder holder = Join();
    ASSERT_TRUE(holder);
    ASSERT_EQ(truncate(path.c_str(), 10), 0);
    const ProgramResult short_block = Gmem({"status"});
    EXPECT_EQ(short_block.status, 3) << short_block.out;
    EXPECT_NE(short_block.out.find("not 1000 bytes (the library will not use it while a holder has it)"),
              std::string::npos)
        << short_block.out;
    ASSERT_EQ(truncate(path.c_str(), GMEM_BLOCK_SIZE), 0);
    EXPECT_EQ(Gmem({"status"}).status, 0);
    Leave(holder);
}

// A holder killed: the object keeps its bytes, with no live holder.
TEST(ToolLinuxTest, ABlockWhoseHolderWasKilledIsShownAsItIsAndLeftAlone) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->Request("write 0 left by the dead"), "ok");
    holder->Kill();
    const std::string left = BlockWith(kZeros, 0, "left by the dead");

    for (int look = 0; look < 2; ++look) {  // the second sees what the first left
        const ProgramResult dump = Gmem({"dump"});
        EXPECT_EQ(dump.status, 0) << dump.err;
        EXPECT_EQ(dump.err, "gmem: no live holder: these bytes are what the last one left; "
                            "the next loader starts from zeros\n");
        std::string bytes;
        EXPECT_TRUE(ReadDump(Lines(dump.out), bytes) && bytes == left) << dump.out;
        const ProgramResult status = Gmem({"status"});
        EXPECT_EQ(status.status, 0);
        EXPECT_NE(status.out.find("\nholders:  0 (no live holder"), std::string::npos) << status.out;
        const ProgramResult write = Gmem({"write", "0", "41"});
        EXPECT_EQ(write.status, 1);
        EXPECT_NE(write.err.find("no live holder"), std::string::npos) << write.err;
    }
    EXPECT_TRUE(PathExists(BlockObjectPath())) << "gmem removed the name";
    Holder next = Join();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Request("zeros"), "zeros");
    Leave(next);
}

// Another mount namespace's /dev/shm has a block of its own, and a removed
// one there shows in its holders' maps under the same path: it is not this
// block, and status does not name its holders.
TEST(ToolLinuxTest, StatusLeavesAnotherMountNamespacesUnnamedBlockAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own needs root";
    Holder other = Join("/usr/bin/unshare", {"-m", "--propagation", "private", "sh", "-c",
                                    "mount -t tmpfs gmem-other /dev/shm && exec \"$0\" hold",
                                    gmem::support::HelperProgram()});
    ASSERT_TRUE(other);
    const std::string pid = other->Request("pid");
    ASSERT_EQ(unlink(("/proc/" + pid + "/root" + BlockObjectPath()).c_str()), 0) << "its block's name";
    const ProgramResult status = Gmem({"status"});
    EXPECT_EQ(status.out.find("unnamed"), std::string::npos) << status.out;
    other->Kill();
}

// status: the object, its holders by their locks, and a process that
// merely has the object open.
// The name removed under a live holder (logind's RemoveIPC does so when
// the user's last session ends): status finds no block, and says who still
// holds the unnamed one, which the next loader will not join.
TEST(ToolLinuxTest, StatusNamesTheHoldersOfABlockWhoseNameWasRemoved) {
    ProgramResult status = Gmem({"status"});
    ASSERT_EQ(status.status, 1) << status.out;
    EXPECT_EQ(status.out.find("unnamed"), std::string::npos) << "with no holder at all\n" << status.out;
    Holder holder = Join();
    ASSERT_TRUE(holder);
    ASSERT_EQ(unlink(BlockObjectPath().c_str()), 0);
    status = Gmem({"status"});
    EXPECT_EQ(status.status, 1) << status.out;
    for (const char* piece : {"\nstate:    none: ", "\nunnamed:  a block whose name was removed is still held",
                              " test_helper: maps the unnamed block\n"}) {
        EXPECT_NE(status.out.find(piece), std::string::npos) << piece << " in\n" << status.out;
    }
    holder->Kill();
    holder.reset();
    EXPECT_EQ(Gmem({"status"}).out.find("unnamed"), std::string::npos) << "the holder is gone";
}

TEST(ToolLinuxTest, StatusNamesTheHoldersAndWhoElseUsesTheObject) {
    Holder first = Join(), second = Join();
    ASSERT_TRUE(first && second);
    const std::string path = BlockObjectPath();
    auto reader = gmem::support::ChildProcess::Start("/bin/sh", {"-c", "exec sleep 600 < '" + path + "'"});
    ASSERT_TRUE(reader);
    // Until the shell has become sleep, with the object as its input.
    std::string status;
    const std::string reader_line = "  " + std::to_string(reader->Id()) + " sleep: not counted: has it open\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    do {
        status = Gmem({"status"}).out;
    } while (status.find(reader_line) == std::string::npos && std::chrono::steady_clock::now() < deadline);

    const std::string uid = std::to_string(geteuid());
    for (const std::string& line : {
             "block:    " + path + " (POSIX shared-memory object /Gmem-" + uid + ")\n",
             std::string("size:     1000 bytes\n"),
             std::string("mode:     0600 (rw-------)\n"),
             std::string("holders:  2\n"),
             "  " + first->Request("pid") + " test_helper: holds it\n",
             "  " + second->Request("pid") + " test_helper: holds it\n",
             reader_line,
         }) {
        EXPECT_NE(status.find(line), std::string::npos) << line << "in\n" << status;
    }
    EXPECT_NE(status.find("owner:    "), std::string::npos) << status;
    reader->Kill();
    Leave(first);
    Leave(second);
}

// A process that keeps `locks` classic locks of its own on `file`, and with
// `churn` drops and takes them again all the while, until killed: the
// machine's other locks, which /proc/locks lists beside the block's.
std::unique_ptr<gmem::support::ChildProcess> LockElsewhere(const std::string& file, int locks, bool churn) {
    return gmem::support::ChildProcess::Fork([file, locks, churn](const gmem::support::ParentLink& parent) {
        const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const auto lock = [fd](int i, short type) {
            struct flock range = {};
            range.l_type = type;
            range.l_whence = SEEK_SET;
            range.l_start = 2 * i;  // apart, so that no two merge
            range.l_len = 1;
            return fcntl(fd, F_SETLK, &range) == 0;
        };
        bool locked = fd >= 0;
        for (int i = 0; i < locks; ++i) locked &= lock(churn ? 1000 + i : i, F_WRLCK);
        parent.Send(locked ? "ready" : "failed");
        if (!churn) {
            parent.ReadLine();  // until killed
            return 0;
        }
        for (;;) {  // until killed
            for (int i = 0; i < locks; ++i) lock(1000 + i, F_UNLCK);
            for (int i = 0; i < locks; ++i) lock(1000 + i, F_WRLCK);
        }
    });
}

// /proc/locks is read a page at a time, and the list it walks changes
// between pages while other processes take and drop locks: the count of
// holders must not pick up lines twice or miss them. A filler keeps enough
// locks of its own on another file to take several pages; a churner takes
// and drops locks there all the while.
TEST(ToolLinuxTest, StatusCountsTheHoldersWhileOtherProcessesLockAndUnlock) {
    Holder first = Join(), second = Join();
    ASSERT_TRUE(first && second);
    const std::string file = BlockObjectPath() + ".other-locks";
    const auto locker = [&file](int locks, bool churn) { return LockElsewhere(file, locks, churn); };
    const auto filler = locker(150, false);
    const auto churner = locker(20, true);
    ASSERT_TRUE(filler && churner);
    ASSERT_EQ(filler->ReadLine(), "ready");
    ASSERT_EQ(churner->ReadLine(), "ready");

    int miscounted = 0;
    std::string last_wrong;
    for (int look = 0; look < 100; ++look) {
        const std::string status = Gmem({"status"}).out;
        if (status.find("\nholders:  2\n") == std::string::npos) {
            ++miscounted;
            last_wrong = status;
        }
    }
    EXPECT_EQ(miscounted, 0) << "of 100 looks; the last:\n" << last_wrong;
    churner->Kill();
    filler->Kill();
    std::remove(file.c_str());
    Leave(first);
    Leave(second);
}

// Each command's output into a full device: a message and status 1.
// Whether a write would outlive gmem is the block's own question: locks that
// other processes take and drop on other files, all through the list
// /proc/locks shows, must not leave gmem unable to tell.
TEST(ToolLinuxTest, WritesWhileTheMachinesOtherLocksComeAndGo) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    const std::string file = BlockObjectPath() + ".other-locks";
    const auto filler = LockElsewhere(file, 150, false);
    const auto churner = LockElsewhere(file, 20, true);
    ASSERT_TRUE(filler && churner);
    ASSERT_EQ(filler->ReadLine(), "ready");
    ASSERT_EQ(churner->ReadLine(), "ready");
    for (int write = 0; write < 20; ++write) {
        const std::string text = "write" + std::to_string(write % 10);
        const auto result = Gmem({"write", "0", "--string", text});
        ASSERT_EQ(result.status, 0) << "write " << write << ": " << result.err;
        ASSERT_EQ(holder->Request("read 0 " + std::to_string(text.size())), text);
    }
    churner->Kill();
    filler->Kill();
    std::remove(file.c_str());
    Leave(holder);
}

TEST(ToolLinuxTest, OutputThatCannotBeWrittenIsReported) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--version"}, {"dump"},
                                                  {"status"}, {"watch"}}) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", Tool()};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProgramResult result = gmem::support::RunProgram(argv);
        EXPECT_EQ(result.status, 1) << args[0];
        EXPECT_EQ(result.err, "gmem: cannot write the output: No space left on device\n") << args[0];
    }
    Leave(holder);
}

}  // namespace
