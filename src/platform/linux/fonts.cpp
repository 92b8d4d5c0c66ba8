// SPDX-License-Identifier: GPL-3.0-or-later
// The font configuration, read ahead at start-up: the toolkit reads it the
// first time it measures a text, and the window measures its captions
// before it can be shown.

#include "platform/platform.h"

#include <memory>

#include <dlfcn.h>

namespace platform {

std::function<void()> fontConfigurationReading()
{
    // The toolkit links fontconfig: without it loaded there is nothing to read.
    void *handle = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return {};
    const std::shared_ptr<void> library(handle, [](void *h) { ::dlclose(h); });
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(::dlsym(handle, "FcInit"));
    if (!init)
        return {};
    // fontconfig keeps the first configuration loaded, whichever thread
    // loaded it; a second reader at the same time only repeats the work.
    return [library, init] { init(); };
}

} // namespace platform
