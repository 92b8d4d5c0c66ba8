// SPDX-License-Identifier: GPL-3.0-or-later
// The user's folders on Windows.

#include "platform/platform.h"
#include "platform/windows/winutil.h"

#include "platform/windows/winheaders.h"
#include <shlobj.h>

namespace platform {
namespace {

std::wstring environment(const wchar_t *name)
{
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(name, value.data(), DWORD(value.size()));
        if (n == 0)
            return {};
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}

std::wstring knownFolder(const GUID &id, const wchar_t *fallbackVariable)
{
    std::wstring folder;
    PWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path)
        folder = path;
    CoTaskMemFree(path);
    if (folder.empty())
        folder = environment(fallbackVariable);
    return folder;
}

} // namespace

std::string configFolder()
{
    // FOLDERID_RoamingAppData, spelled out: the constant lives in a library
    // the program does not link otherwise. Windows' own place for a user's
    // settings, which follows the user from machine to machine.
    static const GUID roamingAppData = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
    return win::toUtf8(knownFolder(roamingAppData, L"APPDATA"));
}

} // namespace platform
