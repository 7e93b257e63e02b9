// name_squatter: another program that takes the name "Gmem" its own way.
// Line commands on standard input, one answer line each:
//   section SIZE [reserve]  creates section "Gmem" of SIZE bytes (hex with
//                           0x) and writes "foreign" at its start -> "ok <error>"
//   mutex                   creates a mutex "Gmem"               -> "ok <error>"
//   read                    the first 7 bytes of its own view
//   exists                  whether a section "Gmem" exists      -> "yes" | "no"
//   exit
#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

int main() {
    HANDLE object = nullptr;
    char* view = nullptr;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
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
                std::cout << "failed " << error << std::endl;
                continue;
            }
            view = static_cast<char*>(MapViewOfFile(object, FILE_MAP_WRITE, 0, 0, 4096));
            if (view != nullptr && flag == "reserve") {
                VirtualAlloc(view, 4096, MEM_COMMIT, PAGE_READWRITE);
            }
            if (view != nullptr) CopyMemory(view, "foreign", 7);
            std::cout << (view != nullptr ? "ok " : "unmapped ") << error << std::endl;
        } else if (command == "mutex") {
            object = CreateMutexA(nullptr, FALSE, "Gmem");
            std::cout << (object != nullptr ? "ok " : "failed ") << GetLastError() << std::endl;
        } else if (command == "read") {
            std::cout << (view != nullptr ? std::string(view, 7) : "no view") << std::endl;
        } else if (command == "exists") {
            HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, "Gmem");
            std::cout << (section != nullptr ? "yes" : "no") << std::endl;
            if (section != nullptr) CloseHandle(section);
        } else if (command == "exit") {
            break;
        } else {
            std::cout << "bad command: " << line << std::endl;
        }
    }
    return 0;
}
