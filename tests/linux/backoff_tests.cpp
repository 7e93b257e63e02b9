// The pauses of a loader waiting on another process's exclusive lock
// (ofd_lock.h's Backoff), over a clock of the test's own: each look at it
// costs a microsecond, and a sleep moves it on by the time asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "holder_count.h"
#include "ofd_lock.h"
#include "syscalls.h"

namespace {

constexpr std::int64_t kNs = 1000000000;

timespec now;
std::vector<std::int64_t> sleeps;  // each sleep asked for, in nanoseconds
std::vector<std::int64_t> asleep_at;  // the clock when each began, in nanoseconds

std::int64_t Nanoseconds(const timespec& t) { return t.tv_sec * kNs + t.tv_nsec; }
void Advance(std::int64_t ns) {
    const std::int64_t total = Nanoseconds(now) + ns;
    now = {static_cast<time_t>(total / kNs), static_cast<long>(total % kNs)};
}
int Clock(clockid_t, timespec* out) {
    Advance(1000);
    *out = now;
    return 0;
}
int cpus = 2;  // how many CPUs the fake affinity mask allows
int Affinity(pid_t, size_t size, void* mask) {
    if (size < sizeof(unsigned long long)) return -1;
    auto* bits = static_cast<unsigned long long*>(mask);
    bits[0] = (1ull << cpus) - 1;
    return sizeof(unsigned long long);
}
int Sleep(const timespec* pause, timespec*) {
    sleeps.push_back(Nanoseconds(*pause));
    asleep_at.push_back(Nanoseconds(now));
    Advance(Nanoseconds(*pause));
    return 0;
}

class BackoffTest : public ::testing::Test {
protected:
    void SetUp() override {
        now = {1000, 0};
        sleeps.clear();
        asleep_at.clear();
        table_ = gmem::NativeLinuxSyscalls();
        table_.clock_gettime = Clock;
        table_.nanosleep = Sleep;
        table_.sched_getaffinity = Affinity;
        cpus = 2;
        gmem::SetLinuxSyscalls(&table_);
    }
    void TearDown() override { gmem::SetLinuxSyscalls(nullptr); }

    gmem::LinuxSyscalls table_ = {};
};

TEST_F(BackoffTest, AsksAgainAtOnceBeforeSleepingAndNeverOversleepsByMoreThanAQuarterOfItsWait) {
    const gmem::Deadline deadline(gmem::kLockWaitMilliseconds);
    const std::int64_t start = Nanoseconds(now);
    gmem::Backoff backoff;
    int pauses = 0;
    int pauses_before_sleeping = -1;
    while (backoff.Pause(deadline)) {
        if (pauses_before_sleeping < 0 && !sleeps.empty()) pauses_before_sleeping = pauses;
        ++pauses;
        ASSERT_LT(pauses, 1000000) << "the pauses do not end";
    }
    // The owner's work under its lock takes microseconds: the first looks
    // come at once, not after a sleep that would cost the looker its turn
    // on the processor.
    EXPECT_GE(pauses_before_sleeping, 10);
    ASSERT_FALSE(sleeps.empty()) << "a long wait never sleeps";
    for (std::size_t i = 1; i < sleeps.size(); ++i) {
        const std::int64_t waited = asleep_at[i] - start;
        EXPECT_LE(sleeps[i], sleeps[0] + waited / 4) << "sleep " << i << " after " << waited << " ns of waiting";
    }
    // A stopped owner costs the looker few wake-ups, and the deadline ends
    // the wait when it comes, not a long sleep later.
    EXPECT_LT(sleeps.size(), 1000u);
    const std::int64_t waited = Nanoseconds(now) - start;
    const std::int64_t deadline_ns = std::int64_t{gmem::kLockWaitMilliseconds} * 1000000;
    EXPECT_GE(waited, deadline_ns);
    EXPECT_LE(waited, deadline_ns + 10000000 + 10000);
}

// On one CPU the owner cannot run while the looker asks: the first pause
// sleeps, and the wait is the same sleeps, up to the same deadline.
TEST_F(BackoffTest, OnOneCpuTheFirstPauseSleeps) {
    cpus = 1;
    const gmem::Deadline deadline(gmem::kLockWaitMilliseconds);
    const std::int64_t start = Nanoseconds(now);
    gmem::Backoff backoff;
    ASSERT_TRUE(backoff.Pause(deadline));
    EXPECT_EQ(sleeps.size(), 1u) << "the first pause on one CPU asked again instead of sleeping";
    int pauses = 1;
    while (backoff.Pause(deadline)) ASSERT_LT(++pauses, 1000000) << "the pauses do not end";
    EXPECT_EQ(static_cast<std::size_t>(pauses), sleeps.size()) << "a pause on one CPU did not sleep";
    EXPECT_GE(Nanoseconds(now) - start, std::int64_t{gmem::kLockWaitMilliseconds} * 1000000);
}

}  // namespace
