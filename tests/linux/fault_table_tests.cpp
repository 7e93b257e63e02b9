// The Linux holder count's failure branches, reached by failing its system
// calls one at a time through its table (linux/syscalls.h). Each row fails
// one call of a load or of an unload with an errno, or ends the process at
// that call as a kill would, in a scene of real processes, and says what
// must come of it. Beyond that, every row is held to the same afterwards:
//   - a process that loads beside a subject that loaded joins its block;
//   - once the subject is gone, the object carries no lock but the scene's;
//   - the next process to load gets what the scene leaves: the live
//     holder's bytes, or zeros when none is left.
// The subjects run the library's own code in forked processes, with a
// clock that runs fast, so no wait in here takes the real 5 seconds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "block_layout.h"
#include "child_process.h"
#include "fault_syscalls.h"
#include "linux_test_support.h"
#include "refusal.h"
#include "runtime/exception.h"
#include "shared_block.h"
#include "syscalls.h"

namespace {

using namespace gmem::linux_test;
using gmem::support::ChildProcess;
using gmem::support::ParentLink;

unsigned char* Block() { return static_cast<unsigned char*>(gmem::BlockAddress); }

// Loads the block; false when it was refused (the message in `refusal`).
bool Load(std::string& refusal) {
    gmem::Exception raised;
    if (gmem::CatchException([](void*) { gmem::OpenBlock(gmem::BlockSize); }, nullptr, raised)) return true;
    refusal = raised.Message();
    return false;
}

// What a loaded block holds: "zeros", or its text at `offset`.
std::string Contents(std::size_t offset = 0) {
    const unsigned char* block = Block();
    bool zeros = true;
    for (std::size_t i = 0; i < gmem::BlockSize; ++i) zeros &= block[i] == 0;
    if (zeros) return "zeros";
    return std::string(reinterpret_cast<const char*>(block) + offset,
                       strnlen(reinterpret_cast<const char*>(block) + offset, 32));
}

// A forked loader's life: loads, tells its parent what it got ("zeros",
// "holds <the text at offset>", "refused <message>") and leaves.
int LoadTellAndLeave(const ParentLink& parent, std::size_t offset = 0) {
    std::string refusal;
    if (!Load(refusal)) {
        parent.Send("refused " + refusal);
        return 0;
    }
    parent.Send(Contents() == "zeros" ? "zeros" : "holds " + Contents(offset));
    gmem::ReleaseBlock();
    return 0;
}

// A process that loads (with the fast clock, no fault), says what it got
// and leaves.
std::string NextLoader(std::size_t offset = 0) {
    const auto loader = ChildProcess::Fork([offset](const ParentLink& parent) {
        gmem::SetLinuxSyscalls(&kFaultTable);
        return LoadTellAndLeave(parent, offset);
    });
    if (loader == nullptr) return "not forked";
    const std::string answer = loader->ReadLine();
    loader->Wait();
    return answer;
}

// ---- Scenes. ----

enum class Scene { kAlone, kBesideHolder, kAfterKilledHolder, kMakerStopped };

const char* SceneName(Scene scene) {
    static const char* const kNames[] = {"alone", "beside a holder", "after a killed holder",
                                         "beside a stopped maker"};
    return kNames[static_cast<int>(scene)];
}

// A process that holds the block (native calls), with "holder" at byte 0.
// Null when it could not be forked.
std::unique_ptr<ChildProcess> StartHolder(const char* text) {
    auto holder = ChildProcess::Fork([text](const ParentLink& parent) {
        std::string refusal;
        if (!Load(refusal)) {
            parent.Send("refused " + refusal);
            return 0;
        }
        std::memcpy(Block(), text, std::strlen(text));
        parent.Send("ready");
        parent.ReadLine();  // until told, or until the test ends
        gmem::ReleaseBlock();
        return 0;
    });
    if (holder != nullptr) {
        EXPECT_EQ(holder->ReadLine(), "ready");
    }
    return holder;
}

// One that has the object open and its holder byte locked exclusively, as
// a maker stopped half-way through making the block would. Null when it
// could not be forked.
std::unique_ptr<ChildProcess> StartStoppedMaker() {
    auto maker = ChildProcess::Fork([](const ParentLink& parent) {
        const int fd = shm_open(BlockObjectName(geteuid()).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct flock lock = gmem_holder_lock(F_WRLCK);
        parent.Send(fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? "ready" : "failed");
        parent.ReadLine();
        return 0;
    });
    if (maker != nullptr) {
        EXPECT_EQ(maker->ReadLine(), "ready");
    }
    return maker;
}

// The locks on the object from others: "exclusive" (any byte), "shared"
// (the holder byte), or "none".
std::string Locks() {
    const int fd = open(BlockObjectPath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "none";
    // Over the whole object (length 0).
    const std::string found = OfdLockConflicts(fd, F_RDLCK, 0, 0)   ? "exclusive"
                              : OfdLockConflicts(fd, F_WRLCK, 0, 0) ? "shared"
                                                                    : "none";
    close(fd);
    return found;
}

// ---- The rows. ----

enum class Phase { kLoad, kUnload };
enum class Name { kEither, kGone, kPresent };

struct Row {
    const char* label;
    Scene scene;
    Phase phase;
    Fault fault;
    // What the subject's load gives: "zeros", "holds holder", "refused
    // <message>", or "ended" (it ended at the fault).
    std::string outcome;
    // For a refusal: the report's cause after "<object's path>: ".
    const char* cause = "";
    Name name_after = Name::kEither;  // once the subject has left
    bool must_fire = true;            // the fault's call is made at all
    mode_t umask = 0;                 // the subject's, when not 0
    bool input_closed = false;        // the subject starts with standard input closed
    // At the unload, the subject's conversion to the exclusive lock meets
    // another's lock, and the leave takes two steps.
    bool conversion_contended = false;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.label; }

const std::string kNotCreated = gmem::kNotCreatedMessage;
const std::string kCouldNotMap = gmem::kCouldNotMapMessage;

const Row kRows[] = {
    // An error from the "am I alone?" lock is no sign of another holder.
    {"AloneTryInterruptedIsRetried", Scene::kAfterKilledHolder, Phase::kLoad,
     {Call::kLockExclusive, 1, EINTR}, "zeros"},
    {"AloneTryFailingRefusesAfterAKilledHolder", Scene::kAfterKilledHolder, Phase::kLoad,
     {Call::kLockExclusive, 1, ENOLCK}, "refused " + kNotCreated, "cannot be locked (ENOLCK)"},
    {"AloneTryFailingRefusesWithTheFirstMessage", Scene::kAlone, Phase::kLoad,
     {Call::kLockExclusive, 1, ENOLCK}, "refused " + kNotCreated, "cannot be locked (ENOLCK)"},
    // A maker that cannot downgrade must not keep the others out.
    {"DowngradeFailingRefusesHoldingNothing", Scene::kAlone, Phase::kLoad,
     {Call::kDowngrade, 1, ENOLCK}, "refused " + kNotCreated, "cannot be shared once made (ENOLCK)",
     Name::kGone},
    // A load gives back every lock it took only for itself, or takes none.
    {"UnlockFailingDuringALoadLeavesNoLock", Scene::kBesideHolder, Phase::kLoad,
     {Call::kUnlock, 1, ENOLCK}, "holds holder", "", Name::kEither, /*must_fire=*/false},

    // Every other call of a load that fails refuses it, holding nothing.
    {"OpenFailing", Scene::kAlone, Phase::kLoad, {Call::kShmOpen, 1, EMFILE},
     "refused " + kNotCreated, "cannot be opened (EMFILE)"},
    // Made under a umask that takes the user's write bit, the object needs
    // its mode set.
    {"SettingTheModeFailing", Scene::kAlone, Phase::kLoad, {Call::kFchmod, 1, EPERM},
     "refused " + kNotCreated, "cannot be made the user's alone (EPERM)", Name::kGone, true, 0277},
    // Started with standard input closed, the object's descriptor must move
    // above the standard streams.
    {"MovingAboveTheStandardStreamsFailing", Scene::kAlone, Phase::kLoad, {Call::kDupFd, 1, EMFILE},
     "refused " + kNotCreated, "cannot be given a descriptor above the standard streams (EMFILE)",
     Name::kEither, true, 0, true},
    {"AskingWhoLocksFailing", Scene::kBesideHolder, Phase::kLoad, {Call::kGetLock, 1, EIO},
     "refused " + kNotCreated, "cannot be locked (EIO)"},
    {"LookFailingBesideAHolder", Scene::kBesideHolder, Phase::kLoad, {Call::kFstat, 1, EIO},
     "refused " + kNotCreated, "cannot be looked at (EIO)"},
    {"JoiningInterruptedIsRetried", Scene::kBesideHolder, Phase::kLoad,
     {Call::kLockShared, 1, EINTR}, "holds holder"},
    {"JoiningFailing", Scene::kBesideHolder, Phase::kLoad, {Call::kLockShared, 1, ENOLCK},
     "refused " + kNotCreated, "cannot be locked (ENOLCK)"},
    {"FileSizeLimitUnknown", Scene::kAlone, Phase::kLoad, {Call::kGetRlimit, 1, EFAULT},
     "refused " + kNotCreated, "cannot learn the file size limit (EFAULT)", Name::kGone},
    {"EmptyingADeadHoldersBlockFailing", Scene::kAfterKilledHolder, Phase::kLoad,
     {Call::kFtruncate, 1, EIO}, "refused " + kNotCreated, "cannot be emptied (EIO)", Name::kGone},
    {"NoRoomForTheBlock", Scene::kAlone, Phase::kLoad, {Call::kFallocate, 1, ENOSPC},
     "refused " + kNotCreated, "has no room for the block (ENOSPC)", Name::kGone},
    {"MappingFailingBesideAHolder", Scene::kBesideHolder, Phase::kLoad, {Call::kMmap, 1, ENOMEM},
     "refused " + kCouldNotMap, "cannot be mapped (ENOMEM)"},
    // Waits end at the deadline, or when the clock cannot be read.
    {"MakerThatDoesNotFinish", Scene::kMakerStopped, Phase::kLoad, {}, "refused " + kNotCreated,
     "is held by a process that does not finish making or removing it", Name::kEither, false},
    {"ClockFailingWhileWaiting", Scene::kMakerStopped, Phase::kLoad, {Call::kClock, 2, EINVAL},
     "refused " + kNotCreated, "cannot be waited for: no clock (EINVAL)"},

    // A load that ends half-way leaves nothing that holds up the next one.
    {"EndedWhileMaking", Scene::kAlone, Phase::kLoad, {Call::kFallocate, 1, kEndHere}, "ended"},
    {"EndedBeforeSharingWhatItMade", Scene::kAfterKilledHolder, Phase::kLoad,
     {Call::kDowngrade, 1, kEndHere}, "ended"},
    {"EndedWhileJoining", Scene::kBesideHolder, Phase::kLoad, {Call::kLockShared, 1, kEndHere},
     "ended"},

    // A clean last unload removes the name, unless nothing can tell it is
    // the last (then the next loader resets what it finds).
    // (The unload's fstat confirms the descriptor is the object's; the
    // look at the name (shm_lstat) checks that the name still leads to it.
    // Alone, the shared lock converts to the exclusive one in one call; a
    // conversion that meets a lock leaves in two steps, unlock and try.)
    {"LastUnloadWhoseCheckFailsStillRemovesTheName", Scene::kAlone, Phase::kUnload,
     {Call::kShmLstat, 1, EIO}, "zeros", "", Name::kGone},
    {"LastUnloadThatCannotLookUpTheNameStillRemovesIt", Scene::kAlone, Phase::kUnload,
     {Call::kShmLstat, 1, EACCES}, "zeros", "", Name::kGone},
    {"LastUnloadWhoseConversionIsInterruptedStillRemovesTheName", Scene::kAlone, Phase::kUnload,
     {Call::kLockExclusive, 1, EINTR}, "zeros", "", Name::kGone},
    {"LastUnloadWhoseConversionFailsLeavesTheName", Scene::kAlone, Phase::kUnload,
     {Call::kLockExclusive, 1, ENOLCK}, "zeros", "", Name::kPresent},
    {"LastUnloadWhoseTryIsInterruptedStillRemovesTheName", Scene::kAlone, Phase::kUnload,
     {Call::kLockExclusive, 1, EINTR}, "zeros", "", Name::kGone, true, 0, false, true},
    {"LastUnloadWhoseUnlockFailsStillRemovesTheName", Scene::kAlone, Phase::kUnload,
     {Call::kUnlock, 1, EIO}, "zeros", "", Name::kGone, true, 0, false, true},
    {"LastUnloadWhoseViewStaysStillRemovesTheName", Scene::kAlone, Phase::kUnload,
     {Call::kMunmap, 1, EINVAL}, "zeros", "", Name::kGone},
    {"LastUnloadWhoseTryFailsLeavesTheName", Scene::kAlone, Phase::kUnload,
     {Call::kLockExclusive, 1, ENOLCK}, "zeros", "", Name::kPresent, true, 0, false, true},
    {"LastUnloadWhoseUnlinkFailsLeavesTheName", Scene::kAlone, Phase::kUnload,
     {Call::kShmUnlink, 1, EACCES}, "zeros", "", Name::kPresent},
    {"UnloadBesideAHolderWhoseUnlockFails", Scene::kBesideHolder, Phase::kUnload,
     {Call::kUnlock, 1, EIO}, "holds holder"},
    {"EndedWhileLeavingLast", Scene::kAlone, Phase::kUnload, {Call::kShmUnlink, 1, kEndHere}, "zeros",
     "", Name::kPresent},
    {"EndedWhileLeavingBesideAHolder", Scene::kBesideHolder, Phase::kUnload,
     {Call::kLockExclusive, 1, kEndHere}, "holds holder"},
};

class FaultTableTest : public OnTheBlockName<::testing::TestWithParam<Row>> {
protected:
    void TearDown() override {
        holder_.reset();
        OnTheBlockName::TearDown();
    }

    std::unique_ptr<ChildProcess> holder_;  // the scene's process, if any
};

TEST_P(FaultTableTest, EndsAsTheRowSaysAndLeavesNothingTheNextLoaderCannotUse) {
    const Row& row = GetParam();
    SCOPED_TRACE(std::string(SceneName(row.scene)) + ", " + CallName(row.fault.call) + " #" +
                 std::to_string(row.fault.occurrence) + " fails during the " +
                 (row.phase == Phase::kLoad ? "load" : "unload"));
    switch (row.scene) {
        case Scene::kAlone:
            break;
        case Scene::kBesideHolder:
            holder_ = StartHolder("holder");
            ASSERT_NE(holder_, nullptr) << "no holder forked";
            break;
        case Scene::kAfterKilledHolder: {
            const auto dead_holder = StartHolder("dead holder");
            ASSERT_NE(dead_holder, nullptr) << "no holder forked";
            dead_holder->Kill();
            break;
        }
        case Scene::kMakerStopped:
            holder_ = StartStoppedMaker();
            ASSERT_NE(holder_, nullptr) << "no maker forked";
            break;
    }
    ASSERT_FALSE(HasFatalFailure());

    // The subject says what its load gave, and its cause when refused;
    // when loaded it writes "subject" at byte 500 and waits to be told to
    // release; in the end it waits to be told to exit, so whatever it still
    // holds shows in the checks.
    const auto subject = ChildProcess::Fork([&row](const ParentLink& parent) {
        gmem::SetLinuxSyscalls(&kFaultTable);
        if (row.umask != 0) umask(row.umask);
        if (row.input_closed) close(STDIN_FILENO);
        if (row.phase == Phase::kLoad) Arm(row.fault);
        std::string refusal;
        const bool loaded = Load(refusal);
        const bool fired = fault_state.fired;
        Arm(Fault());
        char cause[gmem::kCauseCapacity];
        gmem::FormatRefusalCause(cause);
        parent.Send(!loaded ? "refused " + refusal : Contents() == "zeros" ? "zeros" : "holds " + Contents());
        parent.Send(cause);
        parent.Send(fired ? "fired" : "not fired");
        if (loaded) {
            std::memcpy(Block() + 500, "subject", 7);
            parent.Send("wrote");
            parent.ReadLine();  // "release"
            if (row.phase == Phase::kUnload) {
                Arm(row.fault);
                fault_state.contend_next_exclusive = row.conversion_contended;
            }
            gmem::ReleaseBlock();
            parent.Send(fault_state.fired ? "fired" : "not fired");
        }
        parent.ReadLine();  // "exit"
        return 0;
    });
    ASSERT_NE(subject, nullptr) << "no subject forked";

    const std::string outcome = subject->ReadLine();
    const std::string cause = subject->ReadLine();
    const std::string fired_at_load = subject->ReadLine();
    if (row.phase == Phase::kLoad && row.fault.error == kEndHere) {
        EXPECT_EQ(outcome, "") << "the subject went on past its end";
        EXPECT_EQ(subject->Wait(), kEndedStatus);
    } else {
        EXPECT_EQ(outcome, row.outcome);
        EXPECT_EQ(cause, *row.cause != '\0' ? "cause: " + BlockObjectPath() + ": " + row.cause : "")
            << "refused for another reason";
        if (row.phase == Phase::kLoad && row.must_fire) {
            EXPECT_EQ(fired_at_load, "fired");
        }
    }
    const bool loaded = outcome == "zeros" || outcome.rfind("holds ", 0) == 0;
    if (loaded && subject->ReadLine() == "wrote") {
        EXPECT_EQ(NextLoader(500), "holds subject") << "a loader beside the subject did not join it";
        subject->Send("release");
        const std::string fired_at_unload = subject->ReadLine();
        if (row.phase == Phase::kUnload && row.fault.error == kEndHere) {
            EXPECT_EQ(subject->Wait(), kEndedStatus);
        } else if (row.phase == Phase::kUnload && row.must_fire) {
            EXPECT_EQ(fired_at_unload, "fired");
        }
    }

    // The subject has left (or ended), but may still live.
    const bool holder_lives = row.scene == Scene::kBesideHolder;
    const bool maker_stopped = row.scene == Scene::kMakerStopped;
    EXPECT_EQ(Locks(), holder_lives ? "shared" : maker_stopped ? "exclusive" : "none")
        << "locks left on the object";
    if (row.name_after != Name::kEither) {
        EXPECT_EQ(PathExists(BlockObjectPath()), row.name_after == Name::kPresent) << "the name afterwards";
    }
    EXPECT_EQ(NextLoader(), holder_lives    ? "holds holder"
                            : maker_stopped ? "refused " + kNotCreated
                                            : "zeros")
        << "what the next loader gets";
    if (subject->Id() > 0) subject->Send("exit");
    subject->Wait();
}

INSTANTIATE_TEST_SUITE_P(LinuxCalls, FaultTableTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.label; });

// ---- The sole holder's leave. ----

// Alone, a holder's shared lock converts to the exclusive one in one call:
// it never drops its lock first, so it never unlocks on the way out (here
// an unlock would end it).
class SoleLeaveTest : public OnTheBlockName<> {};

TEST_F(SoleLeaveTest, ConvertsTheSharedLockWithoutDroppingIt) {
    const auto leaver = ChildProcess::Fork([](const ParentLink& parent) {
        gmem::SetLinuxSyscalls(&kFaultTable);
        std::string refusal;
        if (!Load(refusal)) {
            parent.Send("refused " + refusal);
            return 0;
        }
        Arm({Call::kUnlock, 1, kEndHere});
        gmem::ReleaseBlock();
        parent.Send("released");
        return 0;
    });
    ASSERT_NE(leaver, nullptr) << "no leaver forked";
    EXPECT_EQ(leaver->ReadLine(), "released") << "the leaver unlocked before it held the byte exclusively";
    EXPECT_EQ(leaver->Wait(), 0);
    EXPECT_FALSE(PathExists(BlockObjectPath())) << "the sole holder left the name";
}

// ---- A fork in another thread, in the middle of a load or an unload. ----

// The subject forks right after one call of its load or unload, as
// another of its threads could; the child never comes back into the
// library (in the child only the forking thread goes on). Then the
// subject leaves, or is ended half-way; the child lives on. Whatever the
// child inherited must not count it as a holder: it has no view.
struct ForkMidwayRow {
    const char* label;
    Scene scene;  // kAlone or kBesideHolder, which leaves before the checks
    Phase phase;
    Call fork_after;
    Fault end;  // where the subject's load ends, if it does (kEndHere)
    // At the unload, the conversion to the exclusive lock meets another's
    // lock, and the leave takes two steps.
    bool conversion_contended = false;
    // The load goes through, and the subject is killed once it has loaded.
    bool killed_once_loaded = false;
};

void PrintTo(const ForkMidwayRow& row, std::ostream* out) { *out << row.label; }

const ForkMidwayRow kForkMidwayRows[] = {
    {"UnloadingLastAfterTheUnmap", Scene::kAlone, Phase::kUnload, Call::kMunmap, {}},
    {"UnloadingLastAfterTheUnlock", Scene::kAlone, Phase::kUnload, Call::kUnlock, {}, true},
    {"UnloadingLastAfterTakingTheByte", Scene::kAlone, Phase::kUnload, Call::kLockExclusive, {}},
    {"UnloadingLastAfterTheTryOfTwoSteps", Scene::kAlone, Phase::kUnload, Call::kLockExclusive, {}, true},
    {"MakingThenEnded", Scene::kAlone, Phase::kLoad, Call::kLockExclusive, {Call::kFallocate, 1, kEndHere}},
    {"SharingWhatItMadeThenEnded", Scene::kAlone, Phase::kLoad, Call::kDowngrade, {Call::kMmap, 1, kEndHere}},
    {"JoiningThenEnded", Scene::kBesideHolder, Phase::kLoad, Call::kLockShared, {Call::kMmap, 1, kEndHere}},
    // Made just as the view is mapped, before the load can say so.
    {"MappingThenKilled", Scene::kAlone, Phase::kLoad, Call::kMmap, {}, false, true},
};

// The child's pid, for the test to end it; "forked <pid>" on the subject's
// link, written before the subject goes on.
const ParentLink* fork_report = nullptr;

void ReportForkChild() { fork_report->Send("forked " + std::to_string(getpid())); }

class ForkMidwayTest : public OnTheBlockName<::testing::TestWithParam<ForkMidwayRow>> {
protected:
    void TearDown() override {
        if (fork_child_ > 0) kill(fork_child_, SIGKILL);
        OnTheBlockName::TearDown();
    }

    // Reads "forked <pid>" from `subject`; false when it did not come.
    bool ReadForkChild(ChildProcess& subject) {
        const std::string line = subject.ReadLine();
        if (line.rfind("forked ", 0) != 0) return false;
        fork_child_ = static_cast<pid_t>(std::stol(line.substr(7)));
        return true;
    }

    pid_t fork_child_ = -1;
};

TEST_P(ForkMidwayTest, TheChildHoldsNothingOnceTheSubjectIsGone) {
    const ForkMidwayRow& row = GetParam();
    std::unique_ptr<ChildProcess> holder;
    if (row.scene == Scene::kBesideHolder) {
        holder = StartHolder("holder");
        ASSERT_NE(holder, nullptr) << "no holder forked";
    }
    const auto subject = ChildProcess::Fork([&row](const ParentLink& parent) {
        gmem::SetLinuxSyscalls(&kFaultTable);
        fork_report = &parent;
        fault_state.in_fork_child = ReportForkChild;
        if (row.phase == Phase::kLoad) {
            Arm(row.end);
            fault_state.fork_after = row.fork_after;
        }
        std::string refusal;
        parent.Send(Load(refusal) ? "loaded" : "refused " + refusal);
        std::memcpy(Block(), "departed", 8);
        parent.ReadLine();  // "release"
        if (row.phase == Phase::kUnload) {
            fault_state.fork_after = row.fork_after;
            fault_state.contend_next_exclusive = row.conversion_contended;
        }
        gmem::ReleaseBlock();
        parent.Send("released");
        parent.ReadLine();  // "exit"
        return 0;
    });
    ASSERT_NE(subject, nullptr) << "no subject forked";
    if (row.phase == Phase::kLoad && row.killed_once_loaded) {
        ASSERT_TRUE(ReadForkChild(*subject)) << "the subject did not fork";
        ASSERT_EQ(subject->ReadLine(), "loaded");
        subject->Kill();
    } else if (row.phase == Phase::kLoad) {
        ASSERT_TRUE(ReadForkChild(*subject)) << "the subject did not fork";
        EXPECT_EQ(subject->Wait(), kEndedStatus) << "the subject went on past its end";
    } else {
        ASSERT_EQ(subject->ReadLine(), "loaded");
        subject->Send("release");
        ASSERT_TRUE(ReadForkChild(*subject)) << "the subject did not fork";
        EXPECT_EQ(subject->ReadLine(), "released");
        subject->Send("exit");
        EXPECT_EQ(subject->Wait(), 0);
    }
    if (holder != nullptr) {
        holder->Send("release");
        EXPECT_EQ(holder->Wait(), 0);
    }

    // The child lives on, but no one holds the block.
    ASSERT_EQ(kill(fork_child_, 0), 0) << "the fork child has ended";
    EXPECT_EQ(Locks(), "none") << "the fork child holds a lock";
    EXPECT_EQ(NextLoader(), "zeros") << "what the next loader gets";
}

INSTANTIATE_TEST_SUITE_P(LinuxCalls, ForkMidwayTest, ::testing::ValuesIn(kForkMidwayRows),
                         [](const ::testing::TestParamInfo<ForkMidwayRow>& info) { return info.param.label; });

// ---- A loader already waiting while the one it waits for stops or dies. ----

// A loader with the real clock (native calls) that says "loading" first.
// Null when it could not be forked.
std::unique_ptr<ChildProcess> StartWaitingLoader() {
    auto loader = ChildProcess::Fork([](const ParentLink& parent) {
        parent.Send("loading");
        return LoadTellAndLeave(parent);
    });
    if (loader == nullptr) return nullptr;
    EXPECT_EQ(loader->ReadLine(), "loading");
    // Time to open the object and meet the lock: without it the loader
    // would only come later, which makes the scene easier, not wrong.
    usleep(50000);
    return loader;
}

class WaitingLoaderTest : public OnTheBlockName<> {};

TEST_F(WaitingLoaderTest, ALastLeaverStoppedAfterRemovingTheNameHoldsNoOneUp) {
    // The subject leaves last; it stops once it holds the byte exclusively
    // (before its unlink), and again once it has removed the name, still
    // holding it.
    const auto leaver = ChildProcess::Fork([](const ParentLink& parent) {
        gmem::SetLinuxSyscalls(&kFaultTable);
        std::string refusal;
        parent.Send(Load(refusal) ? "loaded" : "refused " + refusal);
        parent.ReadLine();
        fault_state.stop_before = Call::kShmUnlink;
        fault_state.stop_after = Call::kShmUnlink;
        gmem::ReleaseBlock();
        parent.Send("released");
        return 0;
    });
    ASSERT_NE(leaver, nullptr) << "no leaver forked";
    ASSERT_EQ(leaver->ReadLine(), "loaded");
    leaver->Send("release");
    ASSERT_TRUE(leaver->WaitStopped());
    ASSERT_EQ(Locks(), "exclusive") << "the leaver did not stop holding the byte exclusively";

    // A loader (with the fast clock) that stops at its first look at the
    // object: having met the leaver's exclusive lock, in its wait.
    const auto loader = ChildProcess::Fork([](const ParentLink& parent) {
        gmem::SetLinuxSyscalls(&kFaultTable);
        fault_state.stop_before = Call::kFstat;
        return LoadTellAndLeave(parent);
    });
    ASSERT_NE(loader, nullptr) << "no loader forked";
    ASSERT_TRUE(loader->WaitStopped());
    leaver->Continue();
    ASSERT_TRUE(leaver->WaitStopped());  // the name is gone, the lock still held
    ASSERT_FALSE(PathExists(BlockObjectPath()));
    loader->Continue();
    EXPECT_EQ(loader->ReadLine(), "zeros") << "the loader waited on a removed object";
    EXPECT_EQ(loader->Wait(), 0);
    leaver->Continue();
    EXPECT_EQ(leaver->ReadLine(), "released");
    EXPECT_EQ(leaver->Wait(), 0);
}

TEST_F(WaitingLoaderTest, AMakerKilledWhileMakingLeavesTheBlockToTheNextLoader) {
    const auto maker = ChildProcess::Fork([](const ParentLink& parent) {
        gmem::SetLinuxSyscalls(&kFaultTable);
        fault_state.stop_before = Call::kFallocate;
        std::string refusal;
        parent.Send(Load(refusal) ? "loaded" : "refused " + refusal);
        return 0;
    });
    ASSERT_NE(maker, nullptr) << "no maker forked";
    ASSERT_TRUE(maker->WaitStopped());  // the object made, not filled, locked exclusively

    const auto loader = StartWaitingLoader();
    ASSERT_NE(loader, nullptr) << "no loader forked";
    maker->Kill();
    EXPECT_EQ(loader->ReadLine(), "zeros");
    EXPECT_EQ(loader->Wait(), 0);
    EXPECT_FALSE(PathExists(BlockObjectPath())) << "the loader, last to leave, left the name";
}

// ---- A joiner that finds, under its lock, an object shorter than the block. ----

// A process that loads over the fault table, stopping before `stop_before`
// (once); says "loaded", then what its load gave, and releases when told.
std::unique_ptr<ChildProcess> StartStoppingLoader(Call stop_before) {
    return ChildProcess::Fork([stop_before](const ParentLink& parent) {
        gmem::SetLinuxSyscalls(&kFaultTable);
        fault_state.stop_before = stop_before;
        std::string refusal;
        if (!Load(refusal)) {
            parent.Send("refused " + refusal);
            return 0;
        }
        parent.Send(Contents() == "zeros" ? "zeros" : "holds " + Contents());
        parent.ReadLine();
        gmem::ReleaseBlock();
        return 0;
    });
}

TEST_F(WaitingLoaderTest, AJoinerWhoseHolderLeftAndWhoseMakerDiedMakesTheBlock) {
    // H holds, having joined a maker that has left since: so H leaves in
    // two steps, dropping its lock before its exclusive try. J asks and
    // sees H's shared lock, and stops before its own.
    const auto first_maker = StartStoppingLoader(Call::kNone);
    ASSERT_NE(first_maker, nullptr) << "no maker forked";
    ASSERT_EQ(first_maker->ReadLine(), "zeros");
    auto holder = ChildProcess::Fork([](const ParentLink& parent) {
        gmem::SetLinuxSyscalls(&kFaultTable);
        std::string refusal;
        if (!Load(refusal)) {
            parent.Send("refused " + refusal);
            return 0;
        }
        std::memcpy(Block(), "holder", 6);
        parent.Send("loaded");
        parent.ReadLine();
        fault_state.stop_before = Call::kLockExclusive;  // its try, after its unlock
        gmem::ReleaseBlock();
        parent.Send("released");
        return 0;
    });
    ASSERT_NE(holder, nullptr) << "no holder forked";
    ASSERT_EQ(holder->ReadLine(), "loaded");
    first_maker->Send("release");
    ASSERT_EQ(first_maker->Wait(), 0);
    const auto joiner = StartStoppingLoader(Call::kLockShared);
    ASSERT_NE(joiner, nullptr) << "no joiner forked";
    ASSERT_TRUE(joiner->WaitStopped());

    // H drops its lock and stops before its exclusive try.
    holder->Send("release");
    ASSERT_TRUE(holder->WaitStopped());
    // M sees no lock, takes the byte exclusively, empties the object and
    // stops before filling it.
    const auto maker = StartStoppingLoader(Call::kFallocate);
    ASSERT_NE(maker, nullptr) << "no maker forked";
    ASSERT_TRUE(maker->WaitStopped());
    // H's try meets M's lock, so H leaves the name; M is killed.
    holder->Continue();
    EXPECT_EQ(holder->ReadLine(), "released");
    EXPECT_EQ(holder->Wait(), 0);
    maker->Kill();

    // No live holder is left: J, let go, takes its shared lock over an
    // empty object.
    joiner->Continue();
    EXPECT_EQ(joiner->ReadLine(), "zeros") << "the joiner did not get a fresh block";
    EXPECT_EQ(NextLoader(), "zeros") << "a loader beside the joiner did not join its block";
    joiner->Send("release");
    EXPECT_EQ(joiner->Wait(), 0);
    EXPECT_FALSE(PathExists(BlockObjectPath())) << "the joiner, last to leave, left the name";
}

TEST_F(WaitingLoaderTest, AJoinerOfAShortObjectMakesTheBlockOnceItsHolderLeaves) {
    // A process of the user's own holds a 10-byte object at the name.
    const auto squatter =
        ChildProcess::Start(Built("test_helper"), {"squat", BlockObjectName(geteuid()), "600", "10", "short", "hold"});
    ASSERT_NE(squatter, nullptr);
    ASSERT_EQ(squatter->ReadLine(), "ready");
    // The loader, meeting it, pauses as a waiter does.
    const auto loader = StartStoppingLoader(Call::kSleep);
    ASSERT_NE(loader, nullptr) << "no loader forked";
    ASSERT_TRUE(loader->WaitStopped()) << "the loader did not wait for the short object's holder";
    squatter->Send("exit");
    EXPECT_EQ(squatter->Wait(), 0);
    EXPECT_EQ(Locks(), "none") << "the loader kept a lock on the short object while it waited";
    loader->Continue();
    EXPECT_EQ(loader->ReadLine(), "zeros");
    loader->Send("release");
    EXPECT_EQ(loader->Wait(), 0);
}


}  // namespace
