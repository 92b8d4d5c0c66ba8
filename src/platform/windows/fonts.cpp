// SPDX-License-Identifier: GPL-3.0-or-later
// Windows keeps its fonts ready: nothing to read ahead.

#include "platform/platform.h"

namespace platform {

std::function<void()> fontConfigurationReading()
{
    return {};
}

} // namespace platform
