// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessionend.h"

#include "platform/platform.h"

#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>

// Hands the callback to the platform layer first, and connects it to Qt's commitDataRequest only
// when that returns false, so it is registered in one place.
void watchSessionEnd(std::function<void()> closeMainWindow)
{
    if (platform::watchSessionEnd(closeMainWindow))
        return;
        // The system tells Qt's session manager instead.
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [closeMainWindow](QSessionManager &) { closeMainWindow(); });
#endif
}
