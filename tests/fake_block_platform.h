// A platform table for unit tests: records every call and fails on demand.
#pragma once

#include <string>
#include <vector>

#include "block_platform.h"

namespace gmem::testing {

struct FakeBlockPlatform {
    static inline std::vector<std::string> calls;
    static inline bool fail_create = false;
    static inline bool fail_map = false;
    static inline char view[1000];
    static inline char handle_target;  // never looked at

    // The handle JoinObject gives out.
    static PlatformHandle Handle() { return reinterpret_cast<PlatformHandle>(&handle_target); }
    static std::string Name(PlatformHandle handle) { return handle == Handle() ? "handle" : "other"; }

    static PlatformHandle JoinObject(const char* name, std::uint32_t size) {
        calls.push_back("create " + std::string(name) + " " + std::to_string(size));
        return fail_create ? kNoHandle : Handle();
    }
    static void* MapView(PlatformHandle handle) {
        calls.push_back("map " + Name(handle));
        return fail_map ? nullptr : view;
    }
    static void UnmapView(PlatformHandle handle, void* address) {
        calls.push_back("unmap " + Name(handle) + (address == view ? " view" : " other"));
    }
    static void LeaveObject(PlatformHandle handle) { calls.push_back("close " + Name(handle)); }

    static constexpr BlockPlatform kTable = {JoinObject, MapView, UnmapView, LeaveObject};

    // Installs the table with fresh records; Remove() restores the native one.
    static void Install(bool create_fails = false, bool map_fails = false) {
        calls.clear();
        fail_create = create_fails;
        fail_map = map_fails;
        SetBlockPlatform(&kTable);
    }
    static void Remove() { SetBlockPlatform(nullptr); }
};

}  // namespace gmem::testing
