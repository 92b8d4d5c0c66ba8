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

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Where copies before this one kept their files: $XDG_CONFIG_HOME when
// rooted (from a drive or a separator), else ".config" in the profile.
std::wstring earlierConfigFolder()
{
    const std::wstring xdg = environment(L"XDG_CONFIG_HOME");
    if ((!xdg.empty() && (xdg[0] == L'/' || xdg[0] == L'\\')) || (xdg.size() >= 2 && xdg[1] == L':'))
        return xdg;
    // FOLDERID_Profile, spelled out like the one below.
    static const GUID profile = {0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
    return knownFolder(profile, L"USERPROFILE") + L"\\.config";
}

} // namespace

std::string configFolder()
{
    // FOLDERID_RoamingAppData, spelled out: the constant lives in a library
    // the program does not link otherwise. Windows' own place for a user's
    // settings, which follows the user from machine to machine.
    static const GUID roamingAppData = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
    const std::wstring appData = knownFolder(roamingAppData, L"APPDATA");
    // A user whose settings an earlier copy kept elsewhere keeps them.
    const std::wstring earlier = earlierConfigFolder();
    if (!exists(appData + L"\\ShuffleBackdrop") && exists(earlier + L"\\ShuffleBackdrop\\ShuffleBackdrop.ini"))
        return win::toUtf8(earlier);
    return win::toUtf8(appData);
}

} // namespace platform
