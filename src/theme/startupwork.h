// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "theme/theme.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <optional>
#include <thread>

// The work a start-up does ahead on threads of its own while the
// application object and the main window are made: the font configuration
// is read, and the current theme's folders are listed for the first scan.
// Every thread it starts ends with it (finish()), which the program does
// before its application object ends.
//
// It also answers, for everything the start-up reads ahead, whether the
// user could have changed anything since the start-up began: not until an
// event loop first waits (a box is open, or the window is shown).
class StartupWork : public QObject
{
    Q_OBJECT
public:
    // Nothing read ahead: the start-up reads everything when it needs it.
    StartupWork();
    // Starts reading the font configuration and listing the folders of the
    // current theme named in `settingsFile` (an absolute path). Where no
    // thread can be started, the fonts are read here and the listing is
    // left to the first scan.
    explicit StartupWork(const QString &settingsFile);
    ~StartupWork() override;
    StartupWork(const StartupWork &) = delete;
    StartupWork &operator=(const StartupWork &) = delete;

    // Returns once the font configuration is read.
    void waitForFonts();

    // From now on, the first wait of the event loop counts as the user's
    // chance to act. Needs the application object; once is enough.
    void watchEventLoop();
    // True until then: what was read ahead is still what there is.
    bool nothingChangedSinceStart() const { return !m_userCouldAct; }

    // The listing made ahead, waited for, for the first scan: handed over
    // once, and never once dropped or once the user could act.
    std::optional<FolderListing> takeListing();
    // The listing made ahead is not to be used: it is told to stop and
    // dropped without being waited for (finish() waits for its thread).
    void dropListing();
    // How many listings made ahead were handed over (0 or 1).
    int listingsHandedOver() const { return m_handedOver; }

    // Waits for every thread it started.
    void finish();

signals:
    // The event loop waited for the first time since the start-up began.
    void userCouldAct();

private:
    void noteEventLoopWaited();

    std::thread m_fonts;
    std::thread m_listing;
    std::atomic<bool> m_cancelListing{false};
    FolderListing m_listed; // written by m_listing, read once it is joined
    bool m_listingWanted = false;
    bool m_userCouldAct = false;
    bool m_watching = false;
    int m_handedOver = 0;
};
