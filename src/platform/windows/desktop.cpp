// SPDX-License-Identifier: GPL-3.0-or-later
// Wallpaper broadcast and the shell's Active Desktop query.

#include "platform/platform.h"

#include "platform/windows/winheaders.h"
#include <objbase.h>

#include <thread>

#ifdef _MSC_VER
#pragma comment(lib, "user32.lib")
#pragma comment(lib, "ole32.lib")
#endif

namespace platform {
namespace {

const CLSID kClsidActiveDesktop = {0x75048700, 0xEF1F, 0x11D0, {0x98, 0x88, 0x00, 0x60, 0x97, 0xDE, 0xAC, 0xF9}};
const IID kIidActiveDesktop = {0xF490EB00, 0x1240, 0x11D1, {0x98, 0x88, 0x00, 0x60, 0x97, 0xDE, 0xAC, 0xF9}};

struct ComponentsOpt {
    DWORD dwSize;
    BOOL fEnableComponents;
    BOOL fActiveDesktop;
};
static_assert(sizeof(ComponentsOpt) == 12, "the shell checks dwSize");

// The interface as its table of methods: IUnknown's three, then those of
// IActiveDesktop in their documented order, up to the one we call. An
// explicit table rather than a C++ abstract class: with no implementation in
// the program, GCC proved the virtual call unreachable and compiled it into a
// jump to nowhere.
struct activeDesktop;
struct ActiveDesktopMethods {
    HRESULT(STDMETHODCALLTYPE *QueryInterface)(activeDesktop *self, REFIID iid, void **out);
    ULONG(STDMETHODCALLTYPE *AddRef)(activeDesktop *self);
    ULONG(STDMETHODCALLTYPE *Release)(activeDesktop *self);
    void *ApplyChanges;
    void *GetWallpaper;
    void *setWallpaper;
    void *GetWallpaperOptions;
    void *SetWallpaperOptions;
    void *GetPattern;
    void *SetPattern;
    HRESULT(STDMETHODCALLTYPE *GetDesktopItemOptions)(activeDesktop *self, ComponentsOpt *options, DWORD reserved);
};
struct activeDesktop {
    const ActiveDesktopMethods *methods;
};

// COM for the calling thread, for the length of one query. A thread that
// already has COM keeps it as it was (S_FALSE is balanced too).
class ComScope
{
public:
    ComScope()
        : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))
    {
    }
    ~ComScope()
    {
        if (SUCCEEDED(hr_))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

    // The thread is in the multithreaded apartment.
    bool wrongModel() const { return hr_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT hr_;
};

} // namespace

// The system reads the file itself once told: nothing to work out ahead.
class PreparedWallpaper
{
};

std::shared_ptr<PreparedWallpaper> prepareWallpaperChange(int, const std::string &, const std::string &,
                                                          const std::string &)
{
    return nullptr;
}

bool broadcastWallpaperChange(PreparedWallpaper *)
{
    // No path and no SPIF_UPDATEINIFILE: the values are already in the
    // registry, this only makes the system read them again.
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, nullptr, SPIF_SENDCHANGE);
    return true;
}

OwnStartFile sessionOwnStartFile()
{
    return OwnStartFile::None;
}

ActiveDesktopState queryActiveDesktop()
{
    ComScope com;
    if (com.wrongModel()) {
        // The shell object is single-threaded and its interface has no
        // proxy: from a multithreaded apartment it cannot be reached, so
        // ask from a thread of our own.
        ActiveDesktopState state = ActiveDesktopState::Unavailable;
        std::thread([&state] { state = queryActiveDesktop(); }).join();
        return state;
    }
    activeDesktop *desktop = nullptr;
    const HRESULT hr = CoCreateInstance(kClsidActiveDesktop, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        kIidActiveDesktop, reinterpret_cast<void **>(&desktop));
    if (FAILED(hr) || !desktop)
        return ActiveDesktopState::Unavailable;

    // The result code is not examined: a shell that fails without filling
    // the record leaves it zeroed, which reads as "off".
    ComponentsOpt options{sizeof(ComponentsOpt), FALSE, FALSE};
    desktop->methods->GetDesktopItemOptions(desktop, &options, 0);
    desktop->methods->Release(desktop);
    return options.fActiveDesktop ? ActiveDesktopState::On : ActiveDesktopState::Off;
}

} // namespace platform
