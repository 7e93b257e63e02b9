// test_helper squat (Windows): another program that takes the name "Gmem"
// its own way. Commands, one answer line each (main.cpp has the protocol):
//   section SIZE [KIND]  creates section "Gmem" of SIZE bytes (hex with 0x)
//                        of the paging file and writes "foreign" at its
//                        start where it is committed        -> "ok <error>"
//                        KIND: reserve        SEC_RESERVE, its first page
//                                             committed
//                              reserve-only   SEC_RESERVE, nothing committed
//   image PATH           creates section "Gmem" as an image (SEC_IMAGE) of
//                        the PE file PATH                    -> "ok <error>"
//   mutex                creates a mutex "Gmem"              -> "ok <error>"
//   read                 the first 7 bytes of its own view, or "uncommitted"
//   exists               whether a section "Gmem" exists     -> "yes" | "no"
//   exit
#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "block_layout.h"
#include "roles.h"

namespace gmem::test_helper {
namespace {

struct SectionKind {
    const char* name;
    DWORD protection;
    bool commit_first_page;
};

constexpr SectionKind kSectionKinds[] = {
    {"", PAGE_READWRITE, false},
    {"reserve", PAGE_READWRITE | SEC_RESERVE, true},
    {"reserve-only", PAGE_READWRITE | SEC_RESERVE, false},
};

const SectionKind* FindSectionKind(const std::string& name) {
    for (const SectionKind& kind : kSectionKinds) {
        if (name == kind.name) return &kind;
    }
    return nullptr;
}

bool Committed(const void* address) {
    MEMORY_BASIC_INFORMATION region;
    return VirtualQuery(address, &region, sizeof region) != 0 && region.State == MEM_COMMIT;
}

class Squatter {
public:
    ~Squatter() {
        if (view_ != nullptr) UnmapViewOfFile(view_);
        if (object_ != nullptr) CloseHandle(object_);
        if (image_file_ != INVALID_HANDLE_VALUE) CloseHandle(image_file_);
    }

    std::string Section(unsigned long long size, const SectionKind& kind) {
        object_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, kind.protection,
                                     static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), GMEM_BLOCK_NAME);
        const DWORD error = GetLastError();
        if (object_ == nullptr) return "failed " + std::to_string(error);
        view_ = static_cast<char*>(MapViewOfFile(object_, FILE_MAP_WRITE, 0, 0, 4096));
        if (view_ == nullptr) return "unmapped " + std::to_string(error);
        if (kind.commit_first_page) VirtualAlloc(view_, 4096, MEM_COMMIT, PAGE_READWRITE);
        if (Committed(view_)) CopyMemory(view_, "foreign", 7);
        return "ok " + std::to_string(error);
    }

    std::string Image(const std::string& path) {
        image_file_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (image_file_ == INVALID_HANDLE_VALUE) return "failed " + std::to_string(GetLastError());
        object_ = CreateFileMappingA(image_file_, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, GMEM_BLOCK_NAME);
        const DWORD error = GetLastError();
        if (object_ == nullptr) return "failed " + std::to_string(error);
        view_ = static_cast<char*>(MapViewOfFile(object_, FILE_MAP_READ, 0, 0, 0));
        return (view_ != nullptr ? "ok " : "unmapped ") + std::to_string(error);
    }

    std::string Mutex() {
        object_ = CreateMutexA(nullptr, FALSE, GMEM_BLOCK_NAME);
        const DWORD error = GetLastError();
        return (object_ != nullptr ? "ok " : "failed ") + std::to_string(error);
    }

    std::string Read() const {
        if (view_ == nullptr) return "no view";
        return Committed(view_) ? std::string(view_, 7) : "uncommitted";
    }

private:
    HANDLE object_ = nullptr;
    HANDLE image_file_ = INVALID_HANDLE_VALUE;
    char* view_ = nullptr;
};

}  // namespace

int Squat(int, char**) {
    Squatter squatter;
    std::string line;
    while (ReadCommand(line)) {
        std::istringstream in(line);
        std::string command, argument, kind_name;
        in >> command;
        if (command == "section" && in >> argument) {
            in >> kind_name;
            const SectionKind* kind = FindSectionKind(kind_name);
            if (kind == nullptr) {
                Answer("bad command: " + line);
                continue;
            }
            Answer(squatter.Section(std::strtoull(argument.c_str(), nullptr, 0), *kind));
        } else if (command == "image" && std::getline(in >> std::ws, argument)) {
            Answer(squatter.Image(argument));
        } else if (command == "mutex") {
            Answer(squatter.Mutex());
        } else if (command == "read") {
            Answer(squatter.Read());
        } else if (command == "exists") {
            HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, GMEM_BLOCK_NAME);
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
