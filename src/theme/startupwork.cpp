// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme/startupwork.h"

#include "platform/platform.h"

#include <QAbstractEventDispatcher>

#include <system_error>
#include <utility>

// Runs the font reading and the theme listing beside the start-up, and decides whether the listing
// may still be used. The listing thread writes m_listed, which is read or cleared only after its
// join; the atomic m_cancelListing is the one flag it shares with the owner. The event loop's
// first wait ends the listing's use.
StartupWork::StartupWork() = default;

StartupWork::StartupWork(const QString &settingsFile)
{
    if (std::function<void()> readFonts = platform::fontConfigurationReading()) {
        try {
            m_fonts = std::thread(readFonts);
        } catch (const std::system_error &) {
            readFonts(); // no thread to spare: here, then
        }
    }
    try {
        m_listing = std::thread([this, settingsFile] { m_listed = listCurrentTheme(settingsFile, m_cancelListing); });
        m_listingWanted = true;
    } catch (const std::system_error &) {
        // No thread to spare: the first scan lists on its own thread.
    }
}

StartupWork::~StartupWork()
{
    finish();
}

void StartupWork::waitForFonts()
{
    if (m_fonts.joinable())
        m_fonts.join();
}

void StartupWork::watchEventLoop()
{
    if (std::exchange(m_watching, true))
        return;
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &StartupWork::noteEventLoopWaited,
                Qt::SingleShotConnection);
}

void StartupWork::noteEventLoopWaited()
{
    if (std::exchange(m_userCouldAct, true))
        return;
    dropListing();
    emit userCouldAct();
}

std::optional<FolderListing> StartupWork::takeListing()
{
    // The exchange makes a second call stop here, so the thread is never joined twice, nor when
    // none was started.
    if (!std::exchange(m_listingWanted, false) || m_userCouldAct)
        return std::nullopt;
    m_listing.join();
    ++m_handedOver;
    return std::exchange(m_listed, FolderListing());
}

void StartupWork::dropListing()
{
    m_listingWanted = false;
    // The thread may still be writing m_listed, so it is left for finish() to clear.
    m_cancelListing = true;
}

void StartupWork::finish()
{
    dropListing();
    waitForFonts();
    // Not joinable once takeListing() has joined it, so finish() can be called repeatedly.
    if (m_listing.joinable())
        m_listing.join();
    m_listed = FolderListing();
}
