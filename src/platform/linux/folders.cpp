// SPDX-License-Identifier: GPL-3.0-or-later
// The user's folders on Linux.

#include "platform/platform.h"
#include "platform/linux/linuxplatform.h"

#include <QDir>

namespace platform {
namespace detail {

// Silent unless asked for: a user never sees these.
Q_LOGGING_CATEGORY(lcPlatform, "shufflebackdrop.platform", QtCriticalMsg)

QString configHome(const QString &xdgConfigHome, const QString &homePath)
{
    // Relative values are invalid for XDG and must be ignored.
    if (!xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome))
        return QDir::cleanPath(xdgConfigHome);
    return QDir::cleanPath(homePath + QStringLiteral("/.config"));
}

QString configHome()
{
    return configHome(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
}

QString dataHome(const QString &xdgDataHome, const QString &homePath)
{
    // Taken as it is, unlike configHome: the paths handed to desktops are
    // built on it and stay as they were.
    if (!xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome))
        return xdgDataHome;
    return homePath + QStringLiteral("/.local/share");
}

QString dataHome()
{
    return dataHome(qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
}

} // namespace detail

std::string configFolder()
{
    return detail::configHome().toStdString();
}

} // namespace platform
