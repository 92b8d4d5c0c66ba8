// SPDX-License-Identifier: GPL-3.0-or-later
// A folder's names, hidden and system ones included, without their details.

#include "platform/platform.h"
#include "platform/windows/winheaders.h"
#include "platform/windows/winutil.h"

#include <cwchar>

namespace platform {

// Lists a folder by searching for everything in it and passing each match to onName as UTF-8,
// before returning.
void listFolder(const std::string &folder, const std::function<void(std::string_view name)> &onName)
{
    std::wstring pattern = win::toWide(folder);
    // "C:\Pics" becomes "C:\Pics\*" and "C:\" becomes "C:\*"; an empty folder stays "*", the
    // current directory.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const wchar_t *name = data.cFileName;
        // In a do-while, continue still runs FindNextFileW, so skipping advances.
        if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0)
            continue;
        const std::string utf8 = win::toUtf8(name);
        // The view dies with utf8 each round; onName must copy what it keeps.
        onName(utf8);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

} // namespace platform
