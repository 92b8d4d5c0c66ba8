// SPDX-License-Identifier: GPL-3.0-or-later
// Wallpaper broadcast and the shell's Active Desktop query.

#include "platform/platform.h"

#include "platform/windows/winheaders.h"
#include "platform/windows/winutil.h"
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

// The per-monitor wallpaper object of Windows 8 and later, as its table
// of methods (IUnknown's, then IDesktopWallpaper's in their documented
// order, up to the last one called).
const CLSID kClsidDesktopWallpaper = {0xC2CF3110, 0x460E, 0x4FC1, {0xB9, 0xD0, 0x8A, 0x1C, 0x0C, 0x9C, 0xC4, 0xBD}};
const IID kIidDesktopWallpaper = {0xB92B56A9, 0x8B55, 0x4E14, {0x9A, 0x89, 0x01, 0x99, 0xBB, 0xB6, 0xF9, 0x3B}};
struct desktopWallpaper;
struct DesktopWallpaperMethods {
    HRESULT(STDMETHODCALLTYPE *QueryInterface)(desktopWallpaper *self, REFIID iid, void **out);
    ULONG(STDMETHODCALLTYPE *AddRef)(desktopWallpaper *self);
    ULONG(STDMETHODCALLTYPE *Release)(desktopWallpaper *self);
    HRESULT(STDMETHODCALLTYPE *SetWallpaper)(desktopWallpaper *self, LPCWSTR monitor, LPCWSTR wallpaper);
    void *GetWallpaper;
    HRESULT(STDMETHODCALLTYPE *GetMonitorDevicePathAt)(desktopWallpaper *self, UINT index, LPWSTR *monitor);
    HRESULT(STDMETHODCALLTYPE *GetMonitorDevicePathCount)(desktopWallpaper *self, UINT *count);
    HRESULT(STDMETHODCALLTYPE *GetMonitorRECT)(desktopWallpaper *self, LPCWSTR monitor, RECT *rect);
    void *SetBackgroundColor;
    void *GetBackgroundColor;
    HRESULT(STDMETHODCALLTYPE *SetPosition)(desktopWallpaper *self, int position);
};
struct desktopWallpaper {
    const DesktopWallpaperMethods *methods;
};
// DESKTOP_WALLPAPER_POSITION
enum { PositionCenter = 0, PositionTile = 1, PositionStretch = 2, PositionFit = 3, PositionFill = 4, PositionSpan = 5 };

int positionFor(const std::string &tile, const std::string &style)
{
    if (tile == "1")
        return PositionTile;
    if (style == "0")
        return PositionCenter;
    if (style == "10")
        return PositionFill;
    if (style == "6")
        return PositionFit;
    if (style == SpanStyle)
        return PositionSpan;
    return PositionStretch;
}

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

std::vector<Monitor> monitors()
{
    std::vector<Monitor> out;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFOEXW info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(monitor, &info)) {
                const RECT &r = info.rcMonitor;
                reinterpret_cast<std::vector<Monitor> *>(data)->push_back({win::toUtf8(info.szDevice), int(r.left),
                                                                           int(r.top), int(r.right - r.left),
                                                                           int(r.bottom - r.top)});
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

bool showWallpapersOnMonitors(const std::vector<MonitorPicture> &pictures, const std::string &tile,
                              const std::string &style)
{
    ComScope com;
    if (com.wrongModel()) {
        bool shown = false;
        std::thread([&] { shown = showWallpapersOnMonitors(pictures, tile, style); }).join();
        return shown;
    }
    desktopWallpaper *wallpaper = nullptr;
    const HRESULT hr = CoCreateInstance(kClsidDesktopWallpaper, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                                        kIidDesktopWallpaper, reinterpret_cast<void **>(&wallpaper));
    if (FAILED(hr) || !wallpaper)
        return false;
    bool shown = SUCCEEDED(wallpaper->methods->SetPosition(wallpaper, positionFor(tile, style)));
    UINT count = 0;
    if (shown && FAILED(wallpaper->methods->GetMonitorDevicePathCount(wallpaper, &count)))
        shown = false;
    // The object names monitors by device path: matched by where they lie.
    for (const MonitorPicture &p : pictures) {
        bool found = false;
        for (UINT i = 0; shown && i < count && !found; ++i) {
            LPWSTR id = nullptr;
            RECT r{};
            if (SUCCEEDED(wallpaper->methods->GetMonitorDevicePathAt(wallpaper, i, &id)) && id
                && SUCCEEDED(wallpaper->methods->GetMonitorRECT(wallpaper, id, &r)) && r.left == p.monitor.x
                && r.top == p.monitor.y && r.right - r.left == p.monitor.width
                && r.bottom - r.top == p.monitor.height) {
                found = true;
                shown = SUCCEEDED(wallpaper->methods->SetWallpaper(wallpaper, id, win::toWide(p.path).c_str()));
            }
            CoTaskMemFree(id);
        }
        shown = shown && found;
    }
    wallpaper->methods->Release(wallpaper);
    return shown;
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
