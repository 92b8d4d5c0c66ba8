// SPDX-License-Identifier: GPL-3.0-or-later
// The font configuration, read on a thread of its own at start-up: the
// toolkit reads it the first time it measures a text, and the window
// measures its captions before it can be shown.

#include "platform/platform.h"

#include <future>

#include <dlfcn.h>

namespace platform {
namespace {

std::future<void> &reading()
{
    static std::future<void> f;
    return f;
}

} // namespace

void prepareFonts()
{
    if (reading().valid())
        return;
    // The toolkit links fontconfig: without it loaded there is nothing to read.
    void *library = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return;
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(::dlsym(library, "FcInit"));
    if (!init) {
        ::dlclose(library);
        return;
    }
    // fontconfig keeps the first configuration loaded, whichever thread
    // loaded it; a second reader at the same time only repeats the work.
    reading() = std::async(std::launch::async, [library, init] {
        init();
        ::dlclose(library);
    });
}

void waitForFonts()
{
    if (reading().valid())
        reading().wait();
}

} // namespace platform
