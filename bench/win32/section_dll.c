/* bench_section.dll: the baseline for loading gmem.dll. A C DLL whose
 * DllMain makes the same four section calls a holder of the block needs and
 * nothing else: at attach CreateFileMappingA and MapViewOfFile, at detach
 * UnmapViewOfFile and CloseHandle. */
#include <windows.h>

#include <gmem.h>

#include "block_layout.h"

static HANDLE section;
static void* view;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        section = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, GMEM_BLOCK_SIZE, GMEM_BLOCK_NAME);
        if (section == NULL) return FALSE;
        view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0);
        if (view == NULL) {
            CloseHandle(section);
            return FALSE;
        }
    } else if (reason == DLL_PROCESS_DETACH) {
        UnmapViewOfFile(view);
        CloseHandle(section);
    }
    return TRUE;
}
