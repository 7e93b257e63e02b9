// The holder count's model and the library make the same calls in the same
// order. Each row plays one scene of shared_block/linux/holder_count.pml
// twice: under spin's simulation, which prints the subject's steps, and
// with the library's own code in real processes, whose subject records its
// calls through the fault table. The two lists must be equal, so a call
// added to a path, or two calls swapped, fails here until the model makes
// them too.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "fault_syscalls.h"
#include "linux_test_support.h"
#include "runtime/exception.h"
#include "shared_block.h"
#include "syscalls.h"

namespace {

using namespace gmem::linux_test;
using gmem::support::ChildProcess;
using gmem::support::ParentLink;

// ---- The model's side. ----

// The subject's steps in scene `scene` of the model, space-separated, or
// what went wrong.
std::string ModelSteps(int scene, bool fork) {
    char directory[] = "/tmp/gmem-call-paths-XXXXXX";
    if (mkdtemp(directory) == nullptr) return "no directory for spin";
    // spin preprocesses the model into its working directory.
    std::string command = std::string("cd ") + directory + " && exec " + GMEM_SPIN + " -DPATHS=" +
                          std::to_string(scene) + (fork ? " -DFORK=1 -DNL=1 " : " ") +
                          GMEM_HOLDER_COUNT_MODEL;
    const ProgramResult result = RunProgram({"/bin/sh", "-c", command});
    rmdir(directory);
    if (result.status != 0) return "spin failed: " + result.err;
    std::istringstream lines(result.out);
    std::string steps;
    for (std::string word; lines >> word;) {
        if (word != "step") continue;
        lines >> word;
        steps += (steps.empty() ? "" : " ") + word;
    }
    return steps;
}

// ---- The library's side. ----

// The calls the model leaves out, as its header says: they do not change
// what the others do.
bool Modelled(Call call) {
    switch (call) {
        case Call::kClock:
        case Call::kGetRlimit:
        case Call::kFchmod:
        case Call::kFchmodat:
        case Call::kDupFd:
        case Call::kMadvise:
            return false;
        default:
            return true;
    }
}

// The calls recorded so far, by the model's names, and a fresh record.
std::string TakeTrace() {
    std::string steps;
    for (int i = 0; i < fault_state.traced; ++i) {
        if (!Modelled(fault_state.trace[i])) continue;
        std::string name = CallName(fault_state.trace[i]);
        for (char& c : name) c = c == ' ' ? '_' : c;
        steps += (steps.empty() ? "" : " ") + name;
    }
    fault_state.traced = 0;
    return steps;
}

bool Load() {
    gmem::Exception raised;
    return gmem::CatchException([](void*) { gmem::OpenBlock(gmem::BlockSize); }, nullptr, raised);
}

// A process that loads through the fault table, stopping before `stop`
// (once), answers "loaded" and leaves when told. What it records, and when,
// `role` says:
enum class Record { kNothing, kLoad, kLeave, kForkParent, kForkChild };

void StartRecordingInChild() {
    fault_state.traced = 0;
    fault_state.recording = true;
}

std::unique_ptr<ChildProcess> StartLoader(Record record, Call stop = Call::kNone) {
    return ChildProcess::Fork([record, stop](const ParentLink& parent) {
        gmem::SetLinuxSyscalls(&kFaultTable);
        fault_state.stop_before = stop;
        // Registered before the library's own handler, so it runs first in
        // the child.
        if (record == Record::kForkChild) pthread_atfork(nullptr, nullptr, StartRecordingInChild);
        fault_state.recording = record == Record::kLoad;
        if (!Load()) {
            parent.Send("refused");
            return 0;
        }
        fault_state.recording = false;
        parent.Send(record == Record::kLoad ? TakeTrace() : "loaded");
        parent.ReadLine();  // "go"
        TakeTrace();
        if (record == Record::kForkParent || record == Record::kForkChild) {
            fault_state.recording = record == Record::kForkParent;
            const pid_t child = fork();
            if (child == 0) {
                // The child's half of the handler is recorded; then it leaves
                // beside its parent.
                gmem::ReleaseBlock();
                if (record == Record::kForkChild) parent.Send(TakeTrace());
                _exit(0);
            }
            fault_state.recording = false;
            int status = 0;
            waitpid(child, &status, 0);
            if (record == Record::kForkParent) parent.Send(child > 0 ? TakeTrace() : "not forked");
            parent.ReadLine();
            gmem::ReleaseBlock();
            return 0;
        }
        fault_state.recording = record == Record::kLeave;
        gmem::ReleaseBlock();
        fault_state.recording = false;
        parent.Send(TakeTrace());
        return 0;
    });
}

// Each scene returns the subject's calls, or what went wrong.
using Scene = std::function<std::string()>;

std::string MakeAlone() {
    const auto subject = StartLoader(Record::kLoad);
    return subject ? subject->ReadLine() : "not forked";
}

std::string MakeOverStale() {
    const auto holder = StartLoader(Record::kNothing);
    if (!holder || holder->ReadLine() != "loaded") return "no holder";
    holder->Kill();
    const auto subject = StartLoader(Record::kLoad);
    return subject ? subject->ReadLine() : "not forked";
}

std::string Join() {
    const auto holder = StartLoader(Record::kNothing);
    if (!holder || holder->ReadLine() != "loaded") return "no holder";
    const auto subject = StartLoader(Record::kLoad);
    return subject ? subject->ReadLine() : "not forked";
}

std::string WaitThenJoin() {
    const auto maker = StartLoader(Record::kNothing, Call::kFallocate);
    if (!maker || !maker->WaitStopped()) return "no maker stopped before fallocate";
    const auto subject = StartLoader(Record::kLoad, Call::kSleep);
    if (!subject || !subject->WaitStopped()) return "the subject did not pause";
    maker->Continue();
    if (maker->ReadLine() != "loaded") return "the maker did not finish";
    subject->Continue();
    return subject->ReadLine();
}

// A subject recording `record` once it has loaded and is told to go on.
std::string LoadThenGo(Record record) {
    const auto subject = StartLoader(record);
    if (!subject || subject->ReadLine() != "loaded") return "not loaded";
    return subject->Request("go");
}

std::string LeaveLast() { return LoadThenGo(Record::kLeave); }

std::string LeaveNotLast() {
    const auto holder = StartLoader(Record::kNothing);
    if (!holder || holder->ReadLine() != "loaded") return "no holder";
    return LoadThenGo(Record::kLeave);
}

std::string ForkParent() { return LoadThenGo(Record::kForkParent); }

std::string ForkChild() { return LoadThenGo(Record::kForkChild); }

struct CallPath {
    const char* label;
    int scene;   // the model's PATHS
    bool fork;   // the scene needs the model's fork (FORK=1)
    Scene play;
};

void PrintTo(const CallPath& path, std::ostream* out) { *out << path.label; }

const CallPath kPaths[] = {
    {"MakeAlone", 1, false, MakeAlone},
    {"MakeOverAStaleObject", 2, false, MakeOverStale},
    {"Join", 3, false, Join},
    {"WaitThenJoin", 4, false, WaitThenJoin},
    {"LeaveLast", 5, false, LeaveLast},
    {"LeaveNotLast", 6, false, LeaveNotLast},
    {"ForkParentReopens", 7, true, ForkParent},
    {"ForkChildTakesItsOwnAndLeaves", 8, true, ForkChild},
};

class CallPathTest : public OnTheBlockName<::testing::TestWithParam<CallPath>> {};

TEST_P(CallPathTest, TheLibraryMakesTheModelsCalls) {
    const CallPath& path = GetParam();
    const std::string model = ModelSteps(path.scene, path.fork);
    ASSERT_NE(model, "") << "the model printed no step for scene " << path.scene;
    EXPECT_EQ(path.play(), model) << "the library's calls (left) and the model's steps (right)";
}

INSTANTIATE_TEST_SUITE_P(Paths, CallPathTest, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<CallPath>& info) { return info.param.label; });

}  // namespace
