// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"

namespace platform {

// Windows writes behind by itself.
void startWritingToDisk(int, long long, long long) {}

// The writes report a full disk; nothing is reserved ahead.
bool reserveFileSpace(int, long long)
{
    return true;
}

// Nothing is read behind the writer's back.
FileView::FileView(int) {}
FileView::~FileView() = default;

// A file held open cannot be renamed over: nothing is held, nothing freed.
FileReleases::FileReleases() {}
FileReleases::~FileReleases() = default;
HeldFile::HeldFile(const std::string &) {}
HeldFile::~HeldFile() = default;

} // namespace platform
