/* A Windows program that crashes must end at once in the test session, not
 * wait in Wine's crash dialog (nobody dismisses it on the Xvfb display, and
 * whatever waits for the program then waits forever). Runs itself with
 * "crash" and expects the access violation as the child's exit status. */
#include <stdio.h>
#include <string.h>

#include <windows.h>

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "crash") == 0) {
        volatile int* nowhere = NULL;
        *nowhere = 1;
        return 0;
    }
    char program[MAX_PATH];
    if (GetModuleFileNameA(NULL, program, MAX_PATH) == 0) return 2;
    char command_line[MAX_PATH + 16];
    snprintf(command_line, sizeof command_line, "\"%s\" crash", program);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    if (!CreateProcessA(program, command_line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &child)) {
        printf("cannot start %s (error %lu)\n", program, GetLastError());
        return 2;
    }
    const DWORD waited = WaitForSingleObject(child.hProcess, 30000);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    if (waited != WAIT_OBJECT_0) {
        puts("the crashed program had not ended after 30 s");
        return 1;
    }
    if (status != (DWORD)EXCEPTION_ACCESS_VIOLATION) {
        printf("the crashed program ended with 0x%lx, not the access violation\n", status);
        return 1;
    }
    puts("the crashed program ended with the access violation");
    return 0;
}
