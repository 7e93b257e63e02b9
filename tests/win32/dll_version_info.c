/* Reads a DLL's or a program's version resource the way Windows programs
 * do, with GetFileVersionInfoA and VerQueryValueA, prints it, and checks it
 * against the expected version: the fixed part's file and product versions
 * (major.minor.patch.0) and type (VFT_DLL for a .dll, VFT_APP for a .exe),
 * and the strings of the language the resource names first, the original
 * file name being the file's own.
 *
 *   gmem_dll_version_info <dll or exe> <major.minor.patch>
 *
 * Exit status 0 when everything matches, 1 otherwise. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

static int failures = 0;

static void fail(const char* what) {
    printf("MISMATCH: %s\n", what);
    ++failures;
}

static void print_version(const char* name, DWORD ms, DWORD ls) {
    printf("%s %u.%u.%u.%u\n", name, (unsigned)HIWORD(ms), (unsigned)LOWORD(ms),
           (unsigned)HIWORD(ls), (unsigned)LOWORD(ls));
}

/* One string of the StringFileInfo table of language/code page `table`;
 * "" when absent. */
static const char* string_value(void* info, const char* table, const char* name) {
    char path[128];
    char* value = NULL;
    UINT length = 0;
    snprintf(path, sizeof path, "\\StringFileInfo\\%s\\%s", table, name);
    if (!VerQueryValueA(info, path, (void**)&value, &length) || length == 0) return "";
    return value;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: gmem_dll_version_info <dll or exe> <major.minor.patch>\n");
        return 2;
    }
    const char* dll = argv[1];
    const char* expected = argv[2];
    const char* name = dll;
    for (const char* c = dll; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    const size_t name_length = strlen(name);
    const int is_exe = name_length > 4 && _stricmp(name + name_length - 4, ".exe") == 0;
    unsigned major, minor, patch;
    if (sscanf(expected, "%u.%u.%u", &major, &minor, &patch) != 3) {
        fprintf(stderr, "not a version: %s\n", expected);
        return 2;
    }

    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(dll, &ignored);
    if (size == 0) {
        printf("MISMATCH: %s has no version resource (error %lu)\n", dll, GetLastError());
        return 1;
    }
    void* info = malloc(size);
    if (info == NULL || !GetFileVersionInfoA(dll, 0, size, info)) {
        printf("MISMATCH: GetFileVersionInfoA failed (error %lu)\n", GetLastError());
        return 1;
    }

    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (!VerQueryValueA(info, "\\", (void**)&fixed, &length) || length < sizeof *fixed) {
        fail("no fixed file information");
    } else {
        print_version("FILEVERSION", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        print_version("PRODUCTVERSION", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
        printf("file type %lu\n", (unsigned long)fixed->dwFileType);
        DWORD ms = MAKELONG(minor, major), ls = MAKELONG(0, patch);
        if (fixed->dwSignature != VS_FFI_SIGNATURE) fail("fixed file information signature");
        if (fixed->dwFileVersionMS != ms || fixed->dwFileVersionLS != ls) fail("FILEVERSION");
        if (fixed->dwProductVersionMS != ms || fixed->dwProductVersionLS != ls) fail("PRODUCTVERSION");
        if (fixed->dwFileType != (is_exe ? VFT_APP : VFT_DLL))
            fail(is_exe ? "file type is not VFT_APP" : "file type is not VFT_DLL");
    }

    /* The strings live under the first language and code page that
     * VarFileInfo\Translation names. */
    WORD* translation = NULL;
    if (!VerQueryValueA(info, "\\VarFileInfo\\Translation", (void**)&translation, &length) ||
        length < 2 * sizeof(WORD)) {
        fail("no translation table");
        free(info);
        return 1;
    }
    char table[9];
    snprintf(table, sizeof table, "%04x%04x", translation[0], translation[1]);
    printf("strings of language %04x, code page %u:\n", translation[0], translation[1]);

    /* Name and the value it must have, or NULL for any non-empty text. */
    const char* const checks[][2] = {
        {"CompanyName", NULL},      {"FileDescription", NULL},
        {"FileVersion", expected},  {"InternalName", NULL},
        {"LegalCopyright", NULL},   {"OriginalFilename", name},
        {"ProductName", NULL},      {"ProductVersion", expected},
    };
    for (size_t i = 0; i < sizeof checks / sizeof checks[0]; ++i) {
        const char* value = string_value(info, table, checks[i][0]);
        printf("  %s: \"%s\"\n", checks[i][0], value);
        if (checks[i][1] != NULL ? strcmp(value, checks[i][1]) != 0 : value[0] == '\0')
            fail(checks[i][0]);
    }
    free(info);
    return failures == 0 ? 0 : 1;
}
