/*
 * Keeps the latest refusal in file-wide state without a lock and turns it into one line of text
 * for the report. RecordRefusal overwrites the state, ForgetRefusal clears it, and a null `what`
 * marks it as empty.
 */
#include "refusal.h"

#include <cstdio>
#include <cstring>

#include "block_layout.h"

namespace gmem {
namespace {

Refusal last_refusal;
char refused_name[GMEM_OBJECT_NAME_CAPACITY];

}  // namespace

void RecordRefusal(const char* object_name, const char* what, int error) noexcept {
    // `what` is kept by pointer, so its text must outlive the record; the name is copied, cut to
    // fit if too long.
    last_refusal = Refusal{what, error};
    std::snprintf(refused_name, sizeof refused_name, "%s", object_name);
}

Refusal LastRefusal() noexcept { return last_refusal; }

void ForgetRefusal() noexcept {
    last_refusal = Refusal();
    refused_name[0] = '\0';
}

bool FormatRefusalCause(char (&line)[kCauseCapacity]) noexcept {
    line[0] = '\0';
    if (last_refusal.what == nullptr) return false;
    // The object's file: the namespace is the tmpfs at GMEM_SHM_DIRECTORY.
    const char* error_name = last_refusal.error != 0 ? strerrorname_np(last_refusal.error) : nullptr;
    if (error_name != nullptr) {
        std::snprintf(line, sizeof line, "cause: " GMEM_SHM_DIRECTORY "%s: %s (%s)", refused_name,
                      last_refusal.what, error_name);
    } else if (last_refusal.error != 0) {
        // strerrorname_np returned null for this errno, so its number is printed.
        std::snprintf(line, sizeof line, "cause: " GMEM_SHM_DIRECTORY "%s: %s (error %d)", refused_name,
                      last_refusal.what, last_refusal.error);
    } else {
        std::snprintf(line, sizeof line, "cause: " GMEM_SHM_DIRECTORY "%s: %s", refused_name,
                      last_refusal.what);
    }
    return true;
}

}  // namespace gmem
