// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/winutil.h"

#include "platform/windows/winheaders.h"

#include <climits>

namespace platform::win {

// Converts text between UTF-8 and UTF-16 and turns Win32 error codes into French sentences. Both
// converters call the system twice, first for the length and then for the text, and return an
// empty string for empty input, input too long for an int, or a failed length query.
// systemErrorText tries its own wording first, then the system's, then the bare number.
std::wstring toWide(const std::string &utf8)
{
    if (utf8.empty() || utf8.size() > INT_MAX)
        return {};
    // The length is passed explicitly, so n counts no terminator and embedded NULs are converted
    // too.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string toUtf8(const std::wstring &wide)
{
    if (wide.empty() || wide.size() > INT_MAX)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string systemErrorText(std::uint32_t code)
{
    // The common reasons in our own words: the system's text is in the
    // language of the installed Windows, which need not be French.
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return "Le fichier spécifié est introuvable.";
    case ERROR_PATH_NOT_FOUND:
        return "Le chemin d'accès spécifié est introuvable.";
    case ERROR_ACCESS_DENIED:
        return "Accès refusé.";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "Le fichier est utilisé par un autre processus.";
    case ERROR_NOT_SAME_DEVICE:
        return "Le fichier ne peut pas être déplacé vers un autre lecteur.";
    case ERROR_WRITE_PROTECT:
        return "Le support est protégé en écriture.";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "Espace insuffisant sur le disque.";
    case ERROR_INVALID_NAME:
        return "Le nom de fichier, de répertoire ou de volume est incorrect.";
    case ERROR_FILENAME_EXCED_RANGE:
        return "Le nom de fichier ou le chemin d'accès est trop long.";
    default:
        break;
    }

    wchar_t *buffer = nullptr;
    // The system allocates the text and stores its address in buffer, hence the cast; LocalFree
    // must release it. Inserts such as %1 stay as they are, since no arguments are passed.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text;
    if (n > 0 && buffer)
        text.assign(buffer, n);
    if (buffer)
        LocalFree(buffer);
    // System messages usually end in a line break, which is cut here.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (!text.empty())
        return toUtf8(text);
    // Reached when the system gives no French text: code 99999 becomes "Erreur système 99999."
    return "Erreur système " + std::to_string(code) + ".";
}

} // namespace platform::win
