// test_helper squat (Windows): another program that takes the name "Gmem"
// its own way. Commands, one answer line each (main.cpp has the protocol):
//   section SIZE [reserve]  creates section "Gmem" of SIZE bytes (hex with
//                           0x) and writes "foreign" at its start -> "ok <error>"
//   mutex                   creates a mutex "Gmem"               -> "ok <error>"
//   read                    the first 7 bytes of its own view
//   exists                  whether a section "Gmem" exists      -> "yes" | "no"
//   exit
#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "roles.h"

namespace gmem::test_helper {

int Squat(int, char**) {
    HANDLE object = nullptr;
    char* view = nullptr;
    std::string line;
    while (ReadCommand(line)) {
        std::istringstream in(line);
        std::string command, size_text, flag;
        in >> command;
        if (command == "section" && in >> size_text) {
            in >> flag;
            const unsigned long long size = std::strtoull(size_text.c_str(), nullptr, 0);
            const DWORD protection = PAGE_READWRITE | (flag == "reserve" ? SEC_RESERVE : 0);
            object = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, protection,
                                        static_cast<DWORD>(size >> 32), static_cast<DWORD>(size),
                                        "Gmem");
            const DWORD error = GetLastError();
            if (object == nullptr) {
                Answer("failed " + std::to_string(error));
                continue;
            }
            view = static_cast<char*>(MapViewOfFile(object, FILE_MAP_WRITE, 0, 0, 4096));
            if (view != nullptr && flag == "reserve") {
                VirtualAlloc(view, 4096, MEM_COMMIT, PAGE_READWRITE);
            }
            if (view != nullptr) CopyMemory(view, "foreign", 7);
            Answer((view != nullptr ? "ok " : "unmapped ") + std::to_string(error));
        } else if (command == "mutex") {
            object = CreateMutexA(nullptr, FALSE, "Gmem");
            const DWORD error = GetLastError();
            Answer((object != nullptr ? "ok " : "failed ") + std::to_string(error));
        } else if (command == "read") {
            Answer(view != nullptr ? std::string(view, 7) : "no view");
        } else if (command == "exists") {
            HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, "Gmem");
            Answer(section != nullptr ? "yes" : "no");
            if (section != nullptr) CloseHandle(section);
        } else if (command == "exit") {
            break;
        } else {
            Answer("bad command: " + line);
        }
    }
    return 0;
}

}  // namespace gmem::test_helper
