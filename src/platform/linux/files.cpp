// SPDX-License-Identifier: GPL-3.0-or-later
// Files being replaced: their storage reserved and their write-back started
// early, their old storage freed off the caller's thread.

#include "platform/platform.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The releases of the FileReleases that exists: one at a time, the last
// one waited for by the next and by the owner's end.
std::mutex g_releasesLock;
bool g_releasesOwned = false;
std::thread g_lastRelease;

} // namespace

FileReleases::FileReleases()
{
    const std::lock_guard lock(g_releasesLock);
    g_releasesOwned = true;
}

FileReleases::~FileReleases()
{
    const std::lock_guard lock(g_releasesLock);
    if (g_lastRelease.joinable())
        g_lastRelease.join();
    g_releasesOwned = false;
}

void startWritingToDisk(int handle, long long offset, long long length)
{
    ::sync_file_range(handle, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
}

bool reserveFileSpace(int handle, long long length)
{
    int result;
    do
        result = ::fallocate(handle, 0, 0, off_t(length));
    while (result != 0 && errno == EINTR);
    return result == 0 || (errno != ENOSPC && errno != EDQUOT && errno != EFBIG);
}

// A new open of the same file, not a duplicate: a duplicate would share
// the reading position with the original.
FileView::FileView(int handle)
    : m_handle(handle < 0 ? -1 : ::open(("/proc/self/fd/" + std::to_string(handle)).c_str(), O_RDONLY | O_CLOEXEC))
{
}

FileView::~FileView()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

HeldFile::HeldFile(const std::string &path)
    : m_handle(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
}

HeldFile::~HeldFile()
{
    if (m_handle < 0)
        return;
    const std::lock_guard lock(g_releasesLock);
    const int handle = m_handle;
    if (g_releasesOwned) {
        if (g_lastRelease.joinable())
            g_lastRelease.join();
        try {
            g_lastRelease = std::thread([handle] { ::close(handle); });
            return;
        } catch (const std::system_error &) {
            // No thread to spare: here, then.
        }
    }
    ::close(handle);
}

} // namespace platform
