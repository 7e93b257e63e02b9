// The refused load, seen as a user sees it: a real "Application Error" box
// on the Xvfb display, read back and dismissed, and a LoadLibrary (or a
// program's start) that fails holding nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "child_process.h"
#include "foreign_sections.h"
#include "message_box_watcher.h"
#include "process_resources.h"
#include "temporary_copy.h"

namespace {

using gmem::support::ChildProcess;
using gmem::testing::MessageBoxWatcher;
using gmem::testing::TemporaryCopy;

const char kNotCreated[] = "\xcd\xe5 \xf1\xee\xe7\xe4\xe0\xed file-mapping Obj";
const char kCouldNotMap[] = "Could not map file";

std::unique_ptr<ChildProcess> StartSquatter(const std::string& command) {
    auto squatter = ChildProcess::Start(gmem::support::SiblingProgram("test_helper"), {"squat"});
    EXPECT_TRUE(squatter);
    if (squatter) {
        EXPECT_EQ(squatter->Request(command).substr(0, 3), "ok ") << command;
    }
    return squatter;
}

std::wstring GmemDll() { return gmem::testing::Widen(gmem::support::ProgramDirectory() + "gmem.dll"); }

// Where gmem.dll's code lies, as offsets from its image base: from the
// section table of the file itself.
struct CodeRange {
    unsigned long begin = 0, end = 0;
};

CodeRange DllCodeRange() {
    std::ifstream file(gmem::support::ProgramDirectory() + "gmem.dll", std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CodeRange range;
    if (image.size() < sizeof(IMAGE_DOS_HEADER)) return range;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image.data() + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (section->Characteristics & IMAGE_SCN_CNT_CODE) {
            range.begin = section->VirtualAddress;
            range.end = section->VirtualAddress + section->Misc.VirtualSize;
            break;
        }
    }
    return range;
}

// One box, titled and worded as the library's report of the module file
// `module` (as the ANSI code page spells it), with the raise offset inside
// the DLL's code.
void ExpectOneReport(MessageBoxWatcher& watcher, const std::string& message,
                     const std::string& module = "gmem.dll") {
    ASSERT_TRUE(watcher.WaitForBoxes(1));
    Sleep(200);  // a second box would be up by now
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Application Error");

    const std::string& text = boxes[0].text;
    const std::string head = "Exception Exception in module " + module + " at ";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    const std::string offset = text.substr(head.size(), 8);
    EXPECT_EQ(offset.find_first_not_of("0123456789ABCDEF"), std::string::npos) << offset;
    EXPECT_EQ(text.substr(head.size() + 8), ".\r\n" + message + ".\r\n");

    const unsigned long raise_offset = std::strtoul(offset.c_str(), nullptr, 16);
    const CodeRange code = DllCodeRange();
    EXPECT_GE(raise_offset, code.begin);
    EXPECT_LT(raise_offset, code.end);
}

// The name held by another program's mutex refuses the library with one
// report, and once the name is free the same way of loading finds a fresh
// block: a row per way of loading, each with what that way shows.
struct MutexRefusal {
    const char* label;
    const wchar_t* module;  // the DLL's file name, which the report gives
    void (*refused)();  // loads, and checks what the refusal left
    void (*loaded)();   // loads, and checks that the block is fresh
};

void PrintTo(const MutexRefusal& c, std::ostream* out) { *out << c.label; }

void RefusedThroughLoadLibrary() {
    EXPECT_EQ(LoadLibraryA("gmem.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleA("gmem.dll"), nullptr) << "the refused library stayed loaded";
}

void ExpectFreshBlock(HMODULE library) {
    ASSERT_NE(library, nullptr);
    auto get_block = reinterpret_cast<void* (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "GetBlock")));
    const char* block = get_block != nullptr ? static_cast<const char*>(get_block()) : nullptr;
    EXPECT_NE(block, nullptr);
    if (block != nullptr) {
        EXPECT_EQ(std::string(block, 1000), std::string(1000, '\0')) << "the block was not fresh";
    }
    FreeLibrary(library);
}

void LoadedThroughLoadLibrary() { ExpectFreshBlock(LoadLibraryA("gmem.dll")); }

// A copy of the DLL named kName in a directory of at least kDirectory
// characters, loaded by its full wide path: the report names that file,
// however deep it lies (a path longer than MAX_PATH) and whatever its name
// (one beyond ASCII).
constexpr std::size_t kLongDirectory = MAX_PATH + 40;
constexpr wchar_t kGmemDll[] = L"gmem.dll";
constexpr wchar_t kAccentedDll[] = L"gm\u00e9m.dll";

template <std::size_t kDirectory, const wchar_t* kName>
void RefusedFromACopy() {
    TemporaryCopy copy(GmemDll(), kName, kDirectory);
    ASSERT_TRUE(copy.Made());
    EXPECT_EQ(LoadLibraryW(copy.Path().c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleW(kName), nullptr) << "the refused library stayed loaded";
}

template <std::size_t kDirectory, const wchar_t* kName>
void LoadedFromACopy() {
    TemporaryCopy copy(GmemDll(), kName, kDirectory);
    ASSERT_TRUE(copy.Made());
    ExpectFreshBlock(LoadLibraryW(copy.Path().c_str()));
}

void RefusedThroughTheImport() {
    auto importer = ChildProcess::Start(gmem::support::SiblingProgram("gmem_imports_gmem"), {});
    ASSERT_TRUE(importer);
    EXPECT_EQ(importer->ReadLine(), "") << "main ran although the DLL refused to load";
    EXPECT_NE(importer->Wait(), 0);
}

void LoadedThroughTheImport() {
    auto importer = ChildProcess::Start(gmem::support::SiblingProgram("gmem_imports_gmem"), {});
    ASSERT_TRUE(importer);
    EXPECT_EQ(importer->ReadLine(), "main ran: block zeros");
    EXPECT_EQ(importer->Wait(), 0);
}

class MutexRefusalTest : public ::testing::TestWithParam<MutexRefusal> {};

TEST_P(MutexRefusalTest, NameHeldByAMutexRefusesTheLoadWithTheReportUntilItIsFree) {
    auto squatter = StartSquatter("mutex");
    ASSERT_TRUE(squatter);
    {
        MessageBoxWatcher watcher;
        GetParam().refused();
        ExpectOneReport(watcher, kNotCreated, gmem::testing::Narrow(GetParam().module));
    }
    squatter->Send("exit");
    EXPECT_EQ(squatter->Wait(), 0);
    GetParam().loaded();
}

INSTANTIATE_TEST_SUITE_P(
    WaysOfLoading, MutexRefusalTest,
    ::testing::Values(
        MutexRefusal{"LoadLibrary", kGmemDll, RefusedThroughLoadLibrary, LoadedThroughLoadLibrary},
        MutexRefusal{"LongPath", kGmemDll, RefusedFromACopy<kLongDirectory, kGmemDll>,
                     LoadedFromACopy<kLongDirectory, kGmemDll>},
        MutexRefusal{"AccentedName", kAccentedDll, RefusedFromACopy<0, kAccentedDll>,
                     LoadedFromACopy<0, kAccentedDll>},
        MutexRefusal{"Import", kGmemDll, RefusedThroughTheImport, LoadedThroughTheImport}),
    [](const ::testing::TestParamInfo<MutexRefusal>& info) { return info.param.label; });

// Runs `program` under this process as its debugger, and returns what it
// wrote with OutputDebugStringA by the time it ended.
std::string DebugOutput(const std::string& program) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string command = "\"" + program + "\"";
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                        nullptr, &startup, &process)) {
        return "cannot start " + program;
    }
    std::string output;
    for (bool running = true; running;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, 60000)) break;
        DWORD answer = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case OUTPUT_DEBUG_STRING_EVENT: {
                const OUTPUT_DEBUG_STRING_INFO& text = event.u.DebugString;
                std::string piece(text.nDebugStringLength, '\0');
                SIZE_T read = 0;
                ReadProcessMemory(process.hProcess, text.lpDebugStringData, piece.data(), piece.size(), &read);
                piece.resize(read);
                if (!piece.empty() && piece.back() == '\0') piece.pop_back();
                output += piece;
                break;
            }
            case EXCEPTION_DEBUG_EVENT:
                // The loader's breakpoint is a debugger's to pass; any other
                // exception is the program's own to handle.
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                    answer = DBG_EXCEPTION_NOT_HANDLED;
                }
                break;
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile != nullptr) CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile != nullptr) CloseHandle(event.u.LoadDll.hFile);
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                running = false;
                break;
            default:
                break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return output;
}

TEST(LoadFailureTest, TheBoxKeepsTheFixedReportAndTheCauseGoesToTheDebugger) {
    auto squatter = StartSquatter("mutex");
    ASSERT_TRUE(squatter);
    MessageBoxWatcher watcher;
    EXPECT_EQ(DebugOutput(gmem::support::SiblingProgram("gmem_imports_gmem")),
              "gmem: cause: CreateFileMappingA of \"Gmem\" failed with error 6\n");
    ExpectOneReport(watcher, kNotCreated);
}

// Runs as a process of its own (see CMakeLists.txt): after this process has
// been a debugger, Wine takes one more handle at some later point, and a
// window that counts handles must hold only this test's loads.
TEST(RefusedLoadResourcesTest, RefusedLoadsGiveBackEveryTlsSlotAndHandle) {
    auto squatter = StartSquatter("mutex");
    ASSERT_TRUE(squatter);
    MessageBoxWatcher watcher;
    // The first refusal does the one-time work of showing a box.
    EXPECT_EQ(LoadLibraryA("gmem.dll"), nullptr);
    const DWORD slot = gmem::testing::LowestFreeTlsSlot();
    const HANDLE handle = gmem::testing::LowestFreeHandle();
    ASSERT_NE(handle, nullptr);

    // Each LoadLibraryA returns once the watcher has dismissed its box.
    constexpr int kRefusals = 8;
    for (int i = 0; i < kRefusals; ++i) {
        ASSERT_EQ(LoadLibraryA("gmem.dll"), nullptr) << "refusal " << i;
    }
    EXPECT_EQ(watcher.Boxes().size(), 1u + kRefusals);
    EXPECT_EQ(gmem::testing::LowestFreeTlsSlot(), slot) << "refused loads kept TLS slots";
    EXPECT_EQ(gmem::testing::LowestFreeHandle(), handle) << "refused loads kept handles";
}

// A section at the name that cannot give this process 1000 bytes of shared,
// writable memory refuses the load with one report, gives its cause to the
// debugger, and leaves this process holding no handle to it: a row per kind
// of foreign section (foreign_sections.h).
using gmem::testing::ForeignSection;

class ForeignRefusalTest : public ::testing::TestWithParam<ForeignSection> {};

TEST_P(ForeignRefusalTest, SectionWithoutAWritableBlockRefusesTheLoadAndGivesBackTheHandle) {
    const ForeignSection& row = GetParam();
    std::string command = row.squat;
    std::optional<TemporaryCopy> image;
    if (command == "image") {
        image.emplace(GmemDll(), L"image.dll");
        ASSERT_TRUE(image->Made());
        command += " " + image->AnsiPath();
    }
    auto holder = StartSquatter(command);
    ASSERT_TRUE(holder);
    {
        MessageBoxWatcher watcher;
        HMODULE library = LoadLibraryA("gmem.dll");
        if (library != nullptr) {
            FreeLibrary(library);
            FAIL() << "the library loaded, handing out the foreign section";
        }
        ExpectOneReport(watcher, kCouldNotMap);
    }
    {
        MessageBoxWatcher watcher;
        EXPECT_EQ(DebugOutput(gmem::support::SiblingProgram("gmem_imports_gmem")),
                  std::string("gmem: cause: ") + row.cause + "\n");
        ExpectOneReport(watcher, kCouldNotMap);
    }
    if (!row.holder_sees.empty()) {
        EXPECT_EQ(holder->Request("read"), row.holder_sees) << "the other holder's section changed";
    }

    // Once that holder is gone the section must be gone too: this process
    // kept no handle to it.
    holder->Send("exit");
    EXPECT_EQ(holder->Wait(), 0);
    auto probe = ChildProcess::Start(gmem::support::SiblingProgram("test_helper"), {"squat"});
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->Request("exists"), "no");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignRefusalTest, ::testing::ValuesIn(gmem::testing::kForeignSections),
                         [](const ::testing::TestParamInfo<ForeignSection>& info) { return info.param.label; });

TEST(ForeignSectionTest, SectionOfAnotherSizeIsOpenedAsItIs) {
    for (const char* size : {"8192", "0x30000"}) {
        SCOPED_TRACE(size);
        auto squatter = StartSquatter(std::string("section ") + size);
        ASSERT_TRUE(squatter);
        HMODULE library = LoadLibraryA("gmem.dll");
        ASSERT_NE(library, nullptr);
        auto get_block = reinterpret_cast<void* (*)()>(
            reinterpret_cast<void*>(GetProcAddress(library, "GetBlock")));
        ASSERT_NE(get_block, nullptr);
        const char* block = static_cast<const char*>(get_block());
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::string(block, 7), "foreign");
        // The view spans the existing section, not a new one of 1000 bytes.
        MEMORY_BASIC_INFORMATION region;
        ASSERT_NE(VirtualQuery(block, &region, sizeof region), 0u);
        EXPECT_EQ(region.RegionSize, std::strtoul(size, nullptr, 0));
        FreeLibrary(library);
    }
}

}  // namespace
