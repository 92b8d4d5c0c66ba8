// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

// Plain modal messages raised by the logic layers. The GUI installs a handler
// that shows real message boxes; without one (tests, headless) messages go to
// stderr. Handlers may run a nested event loop.
enum class MessageKind {
    Plain,  // one "OK" button, title "ShuffleBackdrop"
    System, // system box without owner window, caption given by the caller
};

using MessageHandler = std::function<void(MessageKind kind, const QString &caption, const QString &text)>;

// Returns the previous handler so that tests can restore it.
MessageHandler setMessageHandler(MessageHandler handler);

void showMessage(const QString &text);
void showSystemMessage(const QString &caption, const QString &text);
