/* A console program without USER32: the library's normal load shows no
 * user interface, so loading it must not bring USER32 (and with it a GUI
 * process's costs) into the program. */
#include <stdio.h>

#include <windows.h>

int main(void) {
    if (GetModuleHandleA("user32.dll") != NULL) {
        puts("user32.dll was loaded before gmem.dll: this probe cannot tell");
        return 2;
    }
    HMODULE library = LoadLibraryA("gmem.dll");
    if (library == NULL) {
        printf("gmem.dll did not load (error %lu)\n", GetLastError());
        return 2;
    }
    const int brought = GetModuleHandleA("user32.dll") != NULL;
    FreeLibrary(library);
    puts(brought ? "loading gmem.dll loaded user32.dll" : "user32.dll is not loaded");
    return brought ? 1 : 0;
}
