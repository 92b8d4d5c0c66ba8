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

// Rooted as Qt counts it: from a drive ("C:") or a separator, so that the
// folder stays where earlier versions put it.
bool isRooted(const std::wstring &path)
{
    return (!path.empty() && (path[0] == L'/' || path[0] == L'\\')) || (path.size() >= 2 && path[1] == L':');
}

std::wstring homeFolder()
{
    // FOLDERID_Profile, spelled out: the constant lives in a library the
    // program does not link otherwise.
    static const GUID profile = {0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
    std::wstring home;
    PWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(profile, 0, nullptr, &path)) && path)
        home = path;
    CoTaskMemFree(path);
    if (home.empty())
        home = environment(L"USERPROFILE");
    return home;
}

} // namespace

std::string configFolder()
{
    const std::wstring xdg = environment(L"XDG_CONFIG_HOME");
    if (isRooted(xdg))
        return win::toUtf8(xdg);
    return win::toUtf8(homeFolder() + L"\\.config");
}

} // namespace platform
