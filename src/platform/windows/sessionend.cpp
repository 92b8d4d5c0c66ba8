// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the session on Windows comes as WM_QUERYENDSESSION to the
// application's windows, which Qt hands to its session manager: nothing to
// install here.

#include "platform/platform.h"

namespace platform {

bool watchSessionEnd(std::function<void()> onEnd)
{
    (void)onEnd;
    return false;
}

} // namespace platform
