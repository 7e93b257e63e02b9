/* bench_empty.dll: a C DLL whose DllMain does nothing. Its load and free
 * cycle is what the loader alone costs, which the own-cost figures take
 * away. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
