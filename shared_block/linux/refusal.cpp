/*
 * Keeps the latest refusal in one process-wide record, without a lock, and on request turns it
 * into one line of path, reason and errno.
 */
#include "refusal.h"

#include "block_layout.h"
#include "error_names.h"
#include "runtime/text_writer.h"

namespace gmem {
namespace {

Refusal last_refusal;
char refused_name[GMEM_OBJECT_NAME_CAPACITY];

}  // namespace

void RecordRefusal(const char* object_name, const char* what, int error) noexcept {
    // Only the pointer to the text is kept, so the text must outlive the record.
    last_refusal = Refusal{what, error};
    TextWriter(refused_name).Put(object_name);
}

Refusal LastRefusal() noexcept { return last_refusal; }

void ForgetRefusal() noexcept {
    last_refusal = Refusal();
    refused_name[0] = '\0';
}

bool FormatRefusalCause(char (&line)[kCauseCapacity]) noexcept {
    // Set up before the check because ShowFailureReport ignores the result and passes the line on
    // even when nothing was refused.
    TextWriter out(line);
    if (last_refusal.what == nullptr) return false;
    // The object's file: the namespace is the tmpfs at GMEM_SHM_DIRECTORY.
    out.Put("cause: " GMEM_SHM_DIRECTORY).Put(refused_name).Put(": ").Put(last_refusal.what);
    if (last_refusal.error == 0) return true;
    const char* error_name = ErrorNumberName(last_refusal.error);
    if (error_name != nullptr) {
        out.Put(" (").Put(error_name).Put(')');
    } else {
        out.Put(" (error ").PutDecimal(last_refusal.error).Put(')');
    }
    return true;
}

}  // namespace gmem
