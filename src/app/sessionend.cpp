// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessionend.h"

#include <QGuiApplication>
#include <QObject>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#else
#include <QSessionManager>
#endif

#ifdef Q_OS_UNIX
namespace {
int g_pipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void onSignal(int sig)
{
    const char byte = char(sig);
    const ssize_t written = ::write(g_pipe[1], &byte, 1);
    (void)written;
}
} // namespace

void WatchSessionEnd(std::function<void()> closeMainWindow)
{
    if (::pipe(g_pipe) != 0)
        return;
    for (int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [closeMainWindow] {
        char buffer[16];
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        closeMainWindow();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}
#else
void WatchSessionEnd(std::function<void()> closeMainWindow)
{
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [closeMainWindow](QSessionManager &) { closeMainWindow(); });
#else
    (void)closeMainWindow;
#endif
}
#endif
