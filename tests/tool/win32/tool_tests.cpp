// Windows only: gmem.exe's text in the ANSI code page, its watch in a
// console of its own, and status.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "block_holders.h"
#include "child_process.h"
#include "command_line_child.h"
#include "foreign_sections.h"
#include "temporary_copy.h"
#include "tool_test_support.h"

namespace {

using gmem::support::ProgramResult;
using gmem::testing::Holder;
using gmem::testing::Join;
using gmem::testing::Leave;
using gmem::testing::TemporaryCopy;
using namespace gmem::tool_test;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Runs gmem.exe with a UTF-16 command line, as a Windows shell passes one
// (RunProgram passes a narrow one, already in the code page).
ProgramResult RunGmemWide(const std::wstring& arguments) {
    const std::wstring program = Wide(Tool());
    return gmem::support::RunProgramWithCommandLine(program, L"\"" + program + L"\" " + arguments);
}

TEST(ToolWin32Test, StringIsWrittenInTheAnsiCodePageAndRefusedWhereItCannotBe) {
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are for code page 1252; this is " << GetACP();
    Holder holder = Join();
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->Request("fill 90"), "ok");  // 'Z'
    const struct {
        std::wstring text;
        int status;
        std::string bytes;  // what the block then holds from offset 0
    } cases[] = {
        {L"caf\u00e9", 0, "caf\xe9Z"},                  // é is E9 in 1252
        {L"\u20ac5", 0, "\x80" "5ZZZ"},                 // so is the euro sign, 80
        {L"\u041f\u0440\u0438\u0432\u0435\u0442", 2, "ZZZZZZ"},  // Привет: not in 1252
        {L"e\u0117", 2, "ZZZZZZ"},                      // ė would fit only as e, a look-alike
    };
    for (const auto& c : cases) {
        ASSERT_EQ(holder->Request("fill 90"), "ok");
        const ProgramResult result = RunGmemWide(L"write 0 --string \"" + c.text + L"\"");
        EXPECT_EQ(result.status, c.status) << result.err;
        if (c.status == 2) {
            EXPECT_NE(result.err.find("the ANSI code page (1252) cannot hold"), std::string::npos) << result.err;
        }
        EXPECT_EQ(holder->Request("read 0 " + std::to_string(c.bytes.size())), c.bytes) << result.err;
    }
    Leave(holder);
}

TEST(ToolWin32Test, StatusCountsTheHandlesOnTheSection) {
    Holder first = Join(), second = Join();
    ASSERT_TRUE(first && second);
    const ProgramResult result = Gmem({"status"});
    EXPECT_EQ(result.status, 0) << result.err;
    for (const char* line : {"block:    the section Gmem", "\nsize:     ",
                                    "\nhandles:  2 open besides gmem's"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << " in\n" << result.out;
    }
    Leave(second);
    EXPECT_NE(Gmem({"status"}).out.find("\nhandles:  1 open besides gmem's"), std::string::npos);
    Leave(first);
}

// Another kind of object at the name: status says it cannot be opened and
// exits with 3, as the library would refuse it; with the name free, 1.
TEST(ToolWin32Test, StatusExitsWith3OnANameTheLibraryWouldRefuse) {
    EXPECT_EQ(Gmem({"status"}).status, 1) << "the name is not free to begin with";
    auto squatter = gmem::support::ChildProcess::Start(gmem::support::SiblingProgram("test_helper"), {"squat"});
    ASSERT_TRUE(squatter);
    ASSERT_EQ(squatter->Request("mutex").substr(0, 3), "ok ");
    const ProgramResult result = Gmem({"status"});
    EXPECT_EQ(result.status, 3) << result.out << result.err;
    EXPECT_NE(result.out.find("\nstate:    cannot be opened: "), std::string::npos) << result.out;
    squatter->Request("exit");
    squatter->Wait();
}

// Each section the library refuses, status refuses too (exit 3), with the
// cause the library gives for it.
TEST(ToolWin32Test, StatusRefusesWhatTheLibraryRefusesInItsWords) {
    for (const gmem::testing::ForeignSection& row : gmem::testing::kForeignSections) {
        SCOPED_TRACE(row.label);
        std::string command = row.squat;
        std::optional<TemporaryCopy> image;
        if (command == "image") {
            image.emplace(gmem::testing::Widen(gmem::support::ProgramDirectory() + "gmem.dll"), L"image.dll");
            ASSERT_TRUE(image->Made());
            command += " " + image->AnsiPath();
        }
        auto squatter = gmem::support::ChildProcess::Start(gmem::support::SiblingProgram("test_helper"), {"squat"});
        ASSERT_TRUE(squatter);
        ASSERT_EQ(squatter->Request(command).substr(0, 3), "ok ");
        const ProgramResult result = Gmem({"status"});
        EXPECT_EQ(result.status, 3) << result.out << result.err;
        const std::string problem = std::string("\nproblem:  the library will not use it: ") + row.cause + "\n";
        EXPECT_NE(result.out.find(problem), std::string::npos) << result.out;
        squatter->Send("exit");
        EXPECT_EQ(squatter->Wait(), 0);
    }
}

// gmem.exe watch in a console of its own, which this process attaches to
// and reads back cell by cell.
class ConsoleWatch {
public:
    ConsoleWatch() {
        const std::string program = Tool();
        std::string command_line = "\"" + program + "\" watch";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                            nullptr, nullptr, &startup, &info_)) {
            return;
        }
        FreeConsole();
        // The console is there once its process has started.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!AttachConsole(info_.dwProcessId) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        console_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        // Ctrl-C on this console then reaches gmem only.
        SetConsoleCtrlHandler(nullptr, TRUE);
    }
    ~ConsoleWatch() {
        if (info_.hProcess != nullptr) {
            TerminateProcess(info_.hProcess, 1);
            CloseHandle(info_.hProcess);
            CloseHandle(info_.hThread);
        }
        if (console_ != INVALID_HANDLE_VALUE) CloseHandle(console_);
        FreeConsole();
        SetConsoleCtrlHandler(nullptr, FALSE);
    }

    bool Started() const { return console_ != INVALID_HANDLE_VALUE; }

    // Row `row` of the window: its characters, and which are highlighted
    // (attributes other than the first cell's, the title's).
    std::string Row(int row, std::string* marked = nullptr) const {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(console_, &info)) return "";
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        std::string text(static_cast<std::size_t>(width), ' ');
        std::vector<WORD> attributes(static_cast<std::size_t>(width));
        const COORD at = {info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + row)};
        DWORD got = 0;
        ReadConsoleOutputCharacterA(console_, text.data(), static_cast<DWORD>(width), at, &got);
        text.resize(got);
        if (marked != nullptr) {
            WORD normal = 0;
            const COORD corner = {info.srWindow.Left, info.srWindow.Top};
            ReadConsoleOutputAttribute(console_, &normal, 1, corner, &got);
            ReadConsoleOutputAttribute(console_, attributes.data(), static_cast<DWORD>(width), at, &got);
            marked->clear();
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (attributes[i] != normal) *marked += text[i];
            }
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    // Polls until the window's first rows show `bytes` (from offset 0);
    // false after a minute, there only so that a broken tool cannot hang.
    bool WaitFor(const std::string& bytes, int rows) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<std::string> lines;
            for (int row = 1; row <= rows; ++row) lines.push_back(Row(row));
            std::string shown;
            if (Row(0).rfind("gmem watch:", 0) == 0 && ReadDump(lines, shown) && shown == bytes.substr(0, rows * 16)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    bool CursorVisible() const {
        CONSOLE_CURSOR_INFO cursor = {};
        return GetConsoleCursorInfo(console_, &cursor) && cursor.bVisible;
    }

    // Ctrl-C to the console; gmem's exit status.
    DWORD Interrupt() {
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        DWORD status = 99;
        if (WaitForSingleObject(info_.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(info_.hProcess, &status);
        return status;
    }

private:
    PROCESS_INFORMATION info_ = {};
    HANDLE console_ = INVALID_HANDLE_VALUE;
};

TEST(ToolWin32Test, WatchInAConsoleRedrawsInPlaceAndHighlightsTheLatestChange) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->Request("write 0 early"), "ok");
    ConsoleWatch watch;
    ASSERT_TRUE(watch.Started()) << "no console to read";
    const int rows = 8;  // the rows checked; the window shows at least these
    std::string expected = BlockWith(kZeros, 0, "early");
    ASSERT_TRUE(watch.WaitFor(expected, rows)) << watch.Row(0) << "\n" << watch.Row(1);
    EXPECT_FALSE(watch.CursorVisible()) << "the cursor shows";

    const struct {
        std::size_t offset;
        std::string text;
        int row;
        std::string marked;
    } changes[] = {{33, "ABC", 3, "414243ABC"}, {100, "xyz", 7, "78797axyz"}};
    for (const auto& change : changes) {
        ASSERT_EQ(holder->Request("write " + std::to_string(change.offset) + " " + change.text), "ok");
        expected = BlockWith(expected, change.offset, change.text);
        ASSERT_TRUE(watch.WaitFor(expected, rows)) << change.text;
        std::string marked;
        watch.Row(change.row, &marked);
        EXPECT_EQ(marked, change.marked) << change.text;
        for (int row = 0; row < rows; ++row) {
            EXPECT_EQ(watch.Row(row).find('\x1b'), std::string::npos) << "an escape sequence shows in row " << row;
        }
    }
    std::string marked;
    watch.Row(3, &marked);
    EXPECT_EQ(marked, "") << "the earlier change is still highlighted";

    EXPECT_EQ(watch.Interrupt(), 0u);
    EXPECT_TRUE(watch.CursorVisible()) << "the cursor was left hidden";
    Leave(holder);
}

}  // namespace
