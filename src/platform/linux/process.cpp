// SPDX-License-Identifier: GPL-3.0-or-later
// Process services on Linux: single-instance guard, own path, atomic
// replacement, opening a web address.

#include "platform/platform.h"
#include "platform/linux/linuxplatform.h"

#include <QProcess>
#include <QString>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

ActiveDesktopState queryActiveDesktop()
{
    return ActiveDesktopState::Off;
}

// The lock's file name comes from `name`; keep it a plain file name.
static std::string lockFileName(const std::string &name)
{
    std::string n;
    for (char c : name)
        n += (c == '/' || c == '\0') ? '_' : c;
    if (n.empty() || n == "." || n == "..")
        n = "_" + n;
    return n;
}

bool acquireSingleInstance(const std::string &name)
{
    std::string path;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        path = std::string(runtime) + "/" + lockFileName(name) + ".lock";
    else
        path = "/tmp/" + lockFileName(name) + "-" + std::to_string(::getuid()) + ".lock";

    // O_NOFOLLOW: in /tmp another user could plant a link to a file of ours.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCInfo(detail::lcPlatform) << "single-instance lock" << path.c_str() << "not opened:" << qt_error_string(errno);
        return true; // like a failed mutex creation: the program goes on
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    // The descriptor stays open, and the lock held, until the process ends.
    return true;
}

bool fileNamesIgnoreCase()
{
    // Linux file systems tell "Plage" and "plage" apart.
    return false;
}

std::string executablePath()
{
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        if (size_t(n) < buf.size()) {
            std::string path(buf.data(), size_t(n));
            // Once the file was replaced (a self-update), the kernel names
            // the old one "... (deleted)"; the program now at that place is
            // the one to name.
            static const std::string deleted = " (deleted)";
            struct stat st {
            };
            if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0
                && ::lstat(path.c_str(), &st) != 0)
                path.resize(path.size() - deleted.size());
            return path;
        }
        buf.resize(buf.size() * 2);
    }
}

static std::string systemReason(int err)
{
    // strerror's text is English; the user reads French.
    switch (err) {
    case ENOENT:
        return "Le fichier est introuvable.";
    case EACCES:
    case EPERM:
        return "Accès refusé.";
    case EROFS:
        return "Le support est en lecture seule.";
    case EXDEV:
        return "Les deux fichiers ne sont pas sur le même volume.";
    case EBUSY:
    case ETXTBSY:
        return "Le fichier est en cours d'utilisation.";
    case ENOSPC:
        return "Espace disque insuffisant.";
    case EISDIR:
        return "La cible est un dossier.";
    case ENOTDIR:
        return "Un élément du chemin n'est pas un dossier.";
    case ENAMETOOLONG:
        return "Le nom du fichier est trop long.";
    default:
        return "Erreur système " + std::to_string(err) + " (" + std::strerror(err) + ").";
    }
}

bool replaceFileAtomic(const std::string &source, const std::string &target, std::string *errorText)
{
    struct stat st {
    };
    if (::stat(source.c_str(), &st) != 0) {
        if (errorText)
            *errorText = systemReason(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        if (errorText)
            *errorText = systemReason(EISDIR);
        return false;
    }
    // The new program must stay runnable: give it the execute bits that
    // its read bits allow, before it takes the old one's place.
    const mode_t rx = st.st_mode & 0777;
    const mode_t wanted = rx | ((rx & 0444) >> 2);
    if (wanted != rx && ::chmod(source.c_str(), wanted) != 0) {
        if (errorText)
            *errorText = systemReason(errno);
        return false;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        if (errorText)
            *errorText = systemReason(errno);
        return false;
    }
    return true;
}

void openUrl(const std::string &url)
{
    // An argument list, never a shell; detached so that the browser
    // outlives us and no child is left to reap.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url)}))
        qCWarning(detail::lcPlatform) << "xdg-open did not start for" << url.c_str();
}

} // namespace platform
