// SPDX-License-Identifier: GPL-3.0-or-later
// Single-instance guard, executable path, web pages and atomic replace.

#include "platform/platform.h"
#include "platform/windows/winutil.h"

#include "platform/windows/winheaders.h"
#include <shellapi.h>

#include <vector>

#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#endif

namespace platform {

bool acquireSingleInstance(const std::string &name)
{
    SetLastError(0);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, win::toWide(name).c_str());
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex)
            CloseHandle(mutex);
        return false;
    }
    // Any other outcome, a failure included, lets the program go on. The
    // handle is deliberately never closed: the guard lives as long as we do.
    return true;
}

bool fileNamesIgnoreCase()
{
    // NTFS and FAT keep letter case but ignore it when looking a name up.
    return true;
}

std::string executablePath()
{
    // Paths beyond MAX_PATH are possible: grow until the whole path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return win::toUtf8(std::wstring(buffer.data(), n));
        if (buffer.size() >= 32768 * 2)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

void openUrl(const std::string &url)
{
    ShellExecuteW(nullptr, L"open", win::toWide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool replaceFileAtomic(const std::string &source, const std::string &target, std::string *errorText)
{
    if (MoveFileExW(win::toWide(source).c_str(), win::toWide(target).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD code = GetLastError();
    if (errorText)
        *errorText = win::systemErrorText(code);
    return false;
}

} // namespace platform
