/* A program for the MSVC ABI that uses gmem.dll through gmem.lib, as an
 * MSVC user's program would, built with clang for *-pc-windows-msvc and
 * linked by lld-link. It needs no C run-time (MSVC's is not at hand): the
 * Win32 calls it makes are declared here, its entry point is `start`.
 *
 * It prints what the block holds at offset 0, up to its zero byte, as
 *   read "<text>"
 * then writes "written by an MSVC program" at offset 500 and exits with 0
 * (1 when GetBlock returned null). */
#include <gmem.h>

typedef void* HANDLE;
typedef unsigned long DWORD;
#define STD_OUTPUT_HANDLE ((DWORD)-11)

__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD handle);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* buffer, DWORD size,
                                              DWORD* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned status);

static void put(const char* text, DWORD size) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, size, &written, 0);
}

static DWORD length_of(const char* text, DWORD limit) {
    DWORD length = 0;
    while (length < limit && text[length] != '\0') ++length;
    return length;
}

void start(void) {
    static const char reply[] = "written by an MSVC program";
    enum { kReplyOffset = 500 };
    char* block = (char*)GetBlock();
    if (block == 0) {
        put("no block\n", 9);
        ExitProcess(1);
    }
    put("read \"", 6);
    put(block, length_of(block, kReplyOffset));
    put("\"\n", 2);
    for (DWORD i = 0; i < sizeof reply - 1; ++i) block[kReplyOffset + i] = reply[i];
    ExitProcess(0);
}
