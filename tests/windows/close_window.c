/* close_window.exe CAPTION SECONDS
 *
 * Checks a running desktop program from outside, as a user would see it:
 * waits up to SECONDS for a visible top-level window whose caption is
 * CAPTION, prints the caption and the entries of its window menu, sends it
 * the close command of that menu and waits for its process to end.
 * Exit status: 0 once the program has closed (its own exit code is
 * printed); 90 when no such window appeared, 91 when it did not close,
 * 92 on bad arguments. */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const wchar_t* wanted;
static HWND found;

static void printUtf8(const char* label, const wchar_t* text) {
    char utf8[1024];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL) == 0) utf8[0] = 0;
    printf("%s%s\n", label, utf8);
}

static BOOL CALLBACK matchWindow(HWND window, LPARAM unused) {
    (void)unused;
    wchar_t caption[512];
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != NULL) return TRUE;
    if (GetWindowTextW(window, caption, 512) == 0 || wcscmp(caption, wanted) != 0) return TRUE;
    found = window;
    return FALSE;
}

int main(void) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == NULL || argc != 3) {
        fprintf(stderr, "usage: close_window.exe CAPTION SECONDS\n");
        return 92;
    }
    wanted = argv[1];
    const DWORD deadline = GetTickCount() + 1000u * (DWORD)_wtoi(argv[2]);
    while (found == NULL && (LONG)(deadline - GetTickCount()) > 0) {
        EnumWindows(matchWindow, 0);
        if (found == NULL) Sleep(200);
    }
    if (found == NULL) {
        printUtf8("no window with the caption ", wanted);
        return 90;
    }
    printUtf8("caption: ", wanted);

    /* Windows lends another process's window menu; Wine does not. */
    HMENU menu = GetSystemMenu(found, FALSE);
    if (menu == NULL) printf("window menu: not readable from outside\n");
    const int count = menu != NULL ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = L"";
        GetMenuStringW(menu, (UINT)i, text, 256, MF_BYPOSITION);
        const UINT id = GetMenuItemID(menu, i);
        char label[64];
        snprintf(label, sizeof label, "window menu %u: ", id);
        printUtf8(label, text[0] ? text : L"(separator)");
    }
    fflush(stdout);

    DWORD processId = 0;
    GetWindowThreadProcessId(found, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    PostMessageW(found, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (process == NULL) {
        /* Without a handle on the process, the window going away must do. */
        for (int waited = 0; IsWindow(found) && waited < 20000; waited += 200) Sleep(200);
        if (IsWindow(found)) {
            fprintf(stderr, "the window did not close\n");
            return 91;
        }
        printf("exit code: unknown\n");
        return 0;
    }
    if (WaitForSingleObject(process, 20000) != WAIT_OBJECT_0) {
        fprintf(stderr, "the window did not close\n");
        return 91;
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    printf("exit code: %lu\n", (unsigned long)code);
    return 0;
}
