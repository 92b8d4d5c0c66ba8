// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/messages.h"

#include <cstdio>
#include <utility>

namespace {
// Passes messages from both show functions through dispatch to one shared handler, or to stderr
// while none is set.
MessageHandler &handler()
{
    // Built on first use, so it is ready even for calls made during static initialization.
    static MessageHandler h;
    return h;
}

void dispatch(MessageKind kind, const QString &caption, const QString &text)
{
    if (handler()) {
        handler()(kind, caption, text);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}
} // namespace

MessageHandler setMessageHandler(MessageHandler h)
{
    // An empty h brings the stderr output back.
    return std::exchange(handler(), std::move(h));
}

void showMessage(const QString &text)
{
    dispatch(MessageKind::Plain, QStringLiteral("ShuffleBackdrop"), text);
}

void showSystemMessage(const QString &caption, const QString &text)
{
    dispatch(MessageKind::System, caption, text);
}
