// The pauses of a loader waiting on another process's exclusive lock
// (ofd_lock.h's Backoff), over a clock of the test's own: each look at it
// costs a microsecond, and a sleep moves it on by the time asked for.
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "holder_count.h"
#include "ofd_lock.h"
#include "syscalls.h"

namespace {

constexpr long kNs = 1000000000L;

timespec now;
std::vector<long> sleeps;  // each sleep asked for, in nanoseconds
std::vector<long> asleep_at;  // the clock when each began, in nanoseconds

long Nanoseconds(const timespec& t) { return t.tv_sec * kNs + t.tv_nsec; }
void Advance(long ns) {
    const long total = Nanoseconds(now) + ns;
    now = {total / kNs, total % kNs};
}
int Clock(clockid_t, timespec* out) {
    Advance(1000);
    *out = now;
    return 0;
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
        gmem::SetLinuxSyscalls(&table_);
    }
    void TearDown() override { gmem::SetLinuxSyscalls(nullptr); }

    gmem::LinuxSyscalls table_ = {};
};

TEST_F(BackoffTest, AsksAgainAtOnceBeforeSleepingAndNeverOversleepsByMoreThanAQuarterOfItsWait) {
    const gmem::Deadline deadline(gmem::kLockWaitMilliseconds);
    const long start = Nanoseconds(now);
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
        const long waited = asleep_at[i] - start;
        EXPECT_LE(sleeps[i], sleeps[0] + waited / 4) << "sleep " << i << " after " << waited << " ns of waiting";
    }
    // A stopped owner costs the looker few wake-ups, and the deadline ends
    // the wait when it comes, not a long sleep later.
    EXPECT_LT(sleeps.size(), 1000u);
    const long waited = Nanoseconds(now) - start;
    EXPECT_GE(waited, gmem::kLockWaitMilliseconds * 1000000L);
    EXPECT_LE(waited, gmem::kLockWaitMilliseconds * 1000000L + 10000000L + 10000);
}

}  // namespace
