// SPDX-License-Identifier: GPL-3.0-or-later
// Current user's registry through the wide-character API, so that paths
// outside the ANSI code page survive.

#include "platform/platform.h"
#include "platform/windows/winutil.h"

#include "platform/windows/winheaders.h"

#include <vector>

#ifdef _MSC_VER
#pragma comment(lib, "advapi32.lib")
#endif

namespace platform {
namespace {

class Key
{
public:
    Key() = default;
    ~Key()
    {
        if (h_)
            RegCloseKey(h_);
    }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    HKEY *out() { return &h_; }
    HKEY get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HKEY h_ = nullptr;
};

std::string Format(const char *pattern, const std::string &arg)
{
    std::string s(pattern);
    s.replace(s.find("%s"), 2, arg);
    return s;
}

} // namespace

void regWriteString(const std::string &keyPath, const std::string &name, const std::string &value, bool createKey)
{
    const std::wstring wkey = win::toWide(keyPath);
    Key key;
    if (createKey) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, wkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, key.out(), nullptr)
            != ERROR_SUCCESS)
            throw Error(Format("Echec à la création de la clé %s", keyPath));
    } else if (RegOpenKeyExW(HKEY_CURRENT_USER, wkey.c_str(), 0, KEY_ALL_ACCESS, key.out()) != ERROR_SUCCESS) {
        // Without a key there is nowhere to put the value: it is the value
        // that could not be set, which is what the user is told.
        throw Error(Format("Echec à la définition des données pour '%s'", name));
    }

    const std::wstring wname = win::toWide(name);
    const std::wstring wvalue = win::toWide(value);
    const DWORD bytes = DWORD((wvalue.size() + 1) * sizeof(wchar_t)); // terminator included
    if (RegSetValueExW(key.get(), wname.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(wvalue.c_str()), bytes)
        != ERROR_SUCCESS)
        throw Error(Format("Echec à la définition des données pour '%s'", name));
}

std::optional<std::string> regReadString(const std::string &keyPath, const std::string &name)
{
    Key key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, win::toWide(keyPath).c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS)
        return std::nullopt;

    const std::wstring wname = win::toWide(name);
    std::vector<BYTE> buffer(256);
    for (;;) {
        DWORD type = 0;
        DWORD size = DWORD(buffer.size());
        const LONG rc = RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, buffer.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            buffer.resize(std::size_t(size) + sizeof(wchar_t));
            continue; // the value may have grown meanwhile: ask again
        }
        if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        // Another program may have stored the string without its terminator,
        // or with several.
        std::wstring text(reinterpret_cast<const wchar_t *>(buffer.data()), size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return win::toUtf8(text);
    }
}

bool regDeleteValue(const std::string &keyPath, const std::string &name)
{
    Key key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, win::toWide(keyPath).c_str(), 0, KEY_ALL_ACCESS, key.out()) != ERROR_SUCCESS)
        return false;
    return RegDeleteValueW(key.get(), win::toWide(name).c_str()) == ERROR_SUCCESS;
}

} // namespace platform
