// Many processes attaching and releasing the block at once, some killed
// at random, judged afterwards from the log the workers keep (see
// test_helper stress, support/test_helper/linux/stress.cpp) and from when each worker was reaped.
//
// All checks err on the side of passing: a holder's interval is only the
// span of its own records (it surely held then), and a process counts as
// possibly holding from before its attach until its release record or,
// failing that, its reaping.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "linux_test_support.h"

namespace {

using namespace gmem::linux_test;

// 3 seconds; GMEM_STRESS_SECONDS sets another length for a longer run.
std::uint64_t RunNanoseconds() {
    const char* seconds = std::getenv("GMEM_STRESS_SECONDS");
    const long value = seconds != nullptr ? std::strtol(seconds, nullptr, 10) : 0;
    return static_cast<std::uint64_t>(value > 0 ? value : 3) * 1000000000u;
}
constexpr std::size_t kMostAlive = 12;
constexpr int kActionsBetweenDrains = 60;  // then all are killed: the next one is alone

struct CycleLog {
    std::uint64_t worker = 0;  // the worker's number in the run
    std::uint64_t attach = 0, held = 0, last_seen = 0, released = 0;  // 0: no record
    std::uint64_t id = 0;
    bool created = false;
};

class Workers {
public:
    explicit Workers(std::string log) : log_(std::move(log)) {}

    void Spawn(int cycles) {
        const std::string program = Built("test_helper");
        const std::string count = std::to_string(cycles);
        const std::uint64_t worker = ++workers_;
        const std::string number = std::to_string(worker);
        const pid_t pid = fork();
        if (pid == 0) {
            execl(program.c_str(), program.c_str(), "stress", log_.c_str(), count.c_str(), number.c_str(),
                  static_cast<char*>(nullptr));
            _exit(126);
        }
        if (pid > 0) alive_[pid] = {worker, false};
    }

    void KillOne(std::mt19937& random) {
        if (alive_.empty()) return;
        auto it = alive_.begin();
        std::advance(it, static_cast<long>(random() % alive_.size()));
        kill(it->first, SIGKILL);
        it->second.killed = true;
        ++kills_;
    }

    // Stops one for a moment, wherever it is (making the block, leaving
    // last, between its unlink and its unlock...), well inside the time a
    // loader waits.
    void PauseOne(std::mt19937& random) {
        if (alive_.empty()) return;
        auto it = alive_.begin();
        std::advance(it, static_cast<long>(random() % alive_.size()));
        kill(it->first, SIGSTOP);
        timespec pause = {0, 500000 + static_cast<long>(random() % 5000000)};
        nanosleep(&pause, nullptr);
        kill(it->first, SIGCONT);
        ++pauses_;
    }

    void KillAll() {
        for (auto& [pid, worker] : alive_) {
            kill(pid, SIGKILL);
            worker.killed = true;
        }
        Reap(0);
    }

    // Collects ended workers; WNOHANG or 0 (wait for all).
    void Reap(int options) {
        while (!alive_.empty()) {
            int status = 0;
            const pid_t pid = waitpid(-1, &status, options);
            if (pid <= 0) return;
            const Running ended = alive_[pid];
            alive_.erase(pid);
            reaped_[ended.worker] = Now();
            if (WIFSIGNALED(status) && !(WTERMSIG(status) == SIGKILL && ended.killed)) {
                problems_.push_back("worker " + std::to_string(ended.worker) + " died of signal " +
                                    std::to_string(WTERMSIG(status)));
            } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
                problems_.push_back("worker " + std::to_string(ended.worker) + " exited with " +
                                    std::to_string(WEXITSTATUS(status)));
            }
        }
    }

    std::size_t Alive() const { return alive_.size(); }
    int Kills() const { return kills_; }
    int Pauses() const { return pauses_; }
    // Worker number -> when it was reaped.
    const std::map<std::uint64_t, std::uint64_t>& Reaped() const { return reaped_; }
    std::vector<std::string>& Problems() { return problems_; }

private:
    struct Running {
        std::uint64_t worker = 0;
        bool killed = false;  // by us
    };
    std::string log_;
    std::uint64_t workers_ = 0;
    std::map<pid_t, Running> alive_;
    std::map<std::uint64_t, std::uint64_t> reaped_;
    std::vector<std::string> problems_;
    int kills_ = 0;
    int pauses_ = 0;
};

// Records cut short by a kill lack their end: skip them, and lines that are
// empty (every record starts a line of its own).
std::vector<CycleLog> ReadLog(const std::string& path, std::vector<std::string>& problems, int& cut_short) {
    static const std::map<char, std::size_t> kFields = {{'A', 5}, {'H', 7}, {'V', 6}, {'R', 5}};
    std::map<std::pair<std::uint64_t, int>, CycleLog> cycles;
    std::ifstream log(path);
    for (std::string line; std::getline(log, line);) {
        std::istringstream in(line);
        std::vector<std::string> fields;
        for (std::string field; in >> field;) fields.push_back(field);
        if (fields.empty()) continue;
        if (fields.back() != "." || fields[0].size() != 1) {
            ++cut_short;
            continue;
        }
        const char kind = fields[0][0];
        if (kind == 'X') {
            problems.push_back(line);
            continue;
        }
        const auto expected = kFields.find(kind);
        if (expected == kFields.end() || fields.size() != expected->second) {
            ++cut_short;
            continue;
        }
        const std::uint64_t worker = std::stoull(fields[1]);
        CycleLog& c = cycles[{worker, std::stoi(fields[2])}];
        c.worker = worker;
        const auto number = [&](std::size_t i) { return std::stoull(fields[i]); };
        if (kind == 'A') c.attach = number(3);
        if (kind == 'H') c.id = number(3), c.created = fields[4] == "1", c.held = c.last_seen = number(5);
        if (kind == 'V') c.id = number(3), c.last_seen = number(4);
        if (kind == 'R') c.released = number(3);
    }
    std::vector<CycleLog> list;
    for (const auto& entry : cycles) list.push_back(entry.second);
    return list;
}

struct Judgement {
    int joins = 0;   // attaches that found a block already there
    int alone = 0;   // attaches with nobody else possibly holding
};

// A block in use by one holder while another held a different one: two
// blocks under one name.
void JudgeOneBlockAtATime(const std::vector<CycleLog>& cycles, std::vector<std::string>& problems) {
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        const CycleLog& a = cycles[i];
        if (a.held == 0) continue;
        for (std::size_t j = i + 1; j < cycles.size(); ++j) {
            const CycleLog& b = cycles[j];
            if (b.held == 0 || b.id == a.id) continue;
            if (a.held < b.last_seen && b.held < a.last_seen) {
                problems.push_back("blocks " + std::to_string(a.id) + " and " + std::to_string(b.id) +
                                   " held at once by workers " + std::to_string(a.worker) + " and " +
                                   std::to_string(b.worker));
            }
        }
    }
}

// A block found already there must have had a holder, possibly alive while
// the attach ran, that held it (or whose block is unknown). With nobody at
// all, the attach must have found zeros.
Judgement JudgeEveryJoinHadAHolder(const std::vector<CycleLog>& cycles,
                                   const std::map<std::uint64_t, std::uint64_t>& reaped,
                                   std::vector<std::string>& problems) {
    Judgement judgement;
    for (const CycleLog& j : cycles) {
        if (j.held == 0) continue;
        bool anyone = false, holder = false;
        for (const CycleLog& c : cycles) {
            if (&c == &j || c.attach == 0 || c.attach >= j.held) continue;
            const auto reap = reaped.find(c.worker);
            const std::uint64_t gone = c.released != 0 ? c.released : reap != reaped.end() ? reap->second : UINT64_MAX;
            if (gone <= j.attach) continue;
            anyone = true;
            holder = holder || c.held == 0 || c.id == j.id;
        }
        judgement.alone += !anyone;
        if (j.created) continue;
        ++judgement.joins;
        if (!holder) {
            problems.push_back("worker " + std::to_string(j.worker) + " joined block " + std::to_string(j.id) +
                               (anyone ? " that no live process held" : " while alone"));
        }
    }
    return judgement;
}

TEST(StressTest, AttachReleaseAndRandomKillsKeepOneBlockAndLeaveNothing) {
    char log_path[] = "/tmp/gmem-stress-XXXXXX";
    const int log_fd = mkstemp(log_path);
    ASSERT_GE(log_fd, 0);
    close(log_fd);

    std::mt19937 random(static_cast<std::mt19937::result_type>(Now()));
    Workers workers(log_path);
    const std::uint64_t start = Now();
    const std::uint64_t run = RunNanoseconds();
    for (int action = 1; Now() - start < run; ++action) {
        workers.Reap(WNOHANG);
        const unsigned roll = random() % 100;
        if (roll < 45 && workers.Alive() < kMostAlive) {
            workers.Spawn(1 + static_cast<int>(random() % 4));
        } else if (roll < 70) {
            workers.KillOne(random);
        } else if (roll < 72) {
            workers.PauseOne(random);
        } else {
            timespec pause = {0, static_cast<long>(random() % 1000000)};
            nanosleep(&pause, nullptr);
        }
        if (action % kActionsBetweenDrains == 0) workers.KillAll();
    }
    workers.KillAll();
    // One clean attach and release at the end: it is alone, and takes the
    // object with it.
    workers.Spawn(1);
    workers.Reap(0);

    std::vector<std::string>& problems = workers.Problems();
    int cut_short = 0;
    const std::vector<CycleLog> cycles = ReadLog(log_path, problems, cut_short);
    JudgeOneBlockAtATime(cycles, problems);
    const Judgement judgement = JudgeEveryJoinHadAHolder(cycles, workers.Reaped(), problems);
    if (problems.empty()) {
        unlink(log_path);
    } else {
        std::printf("the workers' log is kept in %s\n", log_path);
    }

    EXPECT_FALSE(PathExists(BlockObjectPath())) << "left behind at the end";
    for (std::size_t i = 0; i < problems.size() && i < 20; ++i) ADD_FAILURE() << problems[i];
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems";
    // The run must have exercised what it judges.
    EXPECT_GT(workers.Kills(), 0);
    EXPECT_GT(judgement.joins, 0);
    EXPECT_GT(judgement.alone, 0);
    std::printf("%zu cycles, %d kills, %d pauses, %d joins, %d attaches alone, %d records cut short\n",
                cycles.size(), workers.Kills(), workers.Pauses(), judgement.joins, judgement.alone, cut_short);
}

}  // namespace
