// SPDX-License-Identifier: GPL-3.0-or-later
// Test helper run under Wine: prints, in UTF-8, the texts of the visible
// top-level windows whose title contains the argument, then the class and
// text of each of their child windows (buttons, labels, edits), one per line:
//   window<TAB>title
//   <TAB>class<TAB>text
// Exit code 0 when at least one window matched, 1 otherwise.
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

static const wchar_t *g_wanted;
static int g_found;

static void print_utf8(const wchar_t *text)
{
    char buffer[4096];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    if (n > 0)
        fputs(buffer, stdout);
}

static BOOL CALLBACK child(HWND hwnd, LPARAM unused)
{
    (void)unused;
    wchar_t cls[256] = L"";
    wchar_t text[1024] = L"";
    GetClassNameW(hwnd, cls, 256);
    // WM_GETTEXT rather than GetWindowText: it also reads other processes' controls.
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, NULL);
    if (!IsWindowVisible(hwnd))
        return TRUE;
    fputs("\t", stdout);
    print_utf8(cls);
    fputs("\t", stdout);
    print_utf8(text);
    fputs("\n", stdout);
    return TRUE;
}

static BOOL CALLBACK top(HWND hwnd, LPARAM unused)
{
    (void)unused;
    wchar_t title[1024] = L"";
    if (!IsWindowVisible(hwnd) || !GetWindowTextW(hwnd, title, 1024))
        return TRUE;
    if (!wcsstr(title, g_wanted))
        return TRUE;
    ++g_found;
    fputs("window\t", stdout);
    print_utf8(title);
    fputs("\n", stdout);
    EnumChildWindows(hwnd, child, 0);
    return TRUE;
}

int wmain(int argc, wchar_t **argv)
{
    g_wanted = argc > 1 ? argv[1] : L"";
    EnumWindows(top, 0);
    fflush(stdout);
    return g_found ? 0 : 1;
}
