// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to the window shown, and peak memory, of the real executable on a
// private X server, next to Qt's hello world (a button sized to its text)
// and a blank Qt window. "Shown" is the X server's MapNotify for a window of
// that process.

#include "benchkit.h"
#include "photo.h"
#include "suite.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/x11rootpixmap.h"
#include <X11/Xatom.h>

namespace bench {

namespace {

// Returns the process ID a window's client wrote in _NET_WM_PID, or -1 when the atom or the
// property is missing. No real process has that ID, so waitForMap can compare the result directly
// with the child it started.
long windowPid(Display *dpy, Window w)
{
    // True looks the atom up without creating it: None means that no client has used the name yet,
    // so no window can carry the property.
    const Atom atom = XInternAtom(dpy, "_NET_WM_PID", True);
    if (atom == 0)
        return -1;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = -1;
    // n must be checked as well as the status: a missing property or one of another type still
    // returns Success, with no items. Xlib hands 32-bit items over as longs, hence the cast to
    // unsigned long even where a long has 64 bits.
    if (XGetWindowProperty(dpy, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success && data
        && n == 1)
        pid = long(*reinterpret_cast<unsigned long *>(data));
    // Freed outside the test above, because Xlib can allocate a buffer even when it reports no
    // items.
    if (data)
        XFree(data);
    return pid;
}

// Replaces Xlib's default error handler, which prints the error and ends the process. A window can
// be destroyed between its MapNotify and the property requests about it; the request then just
// fails and the reader returns -1 or an empty title. Xlib ignores the value returned here.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

// Returns the window's UTF-8 title, empty if it has none. The length of 1024 counts 32-bit units,
// so at most 4096 bytes are read; n counts bytes, since the text has 8-bit items.
std::string windowTitle(Display *dpy, Window w)
{
    const Atom name = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy, w, name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data)
        title.assign(reinterpret_cast<char *>(data), n);
    if (data)
        XFree(data);
    return title;
}

// What one run gave. The defaults describe a run that showed no window: callers must look at shown
// before they use the other fields, whose zeros would pass for very good figures.
struct Launch {
    std::string title;    // of the first window shown
    double shown = -1;    // seconds from spawn to the first map, -1: never
    double cpuAtShow = 0; // the process's CPU seconds by then
    long peakKb = 0;      // VmHWM once the process went idle after showing
};

// Waits for a top-level window of `pid` to be mapped.
double waitForMap(Display *dpy, const Child &c, double timeout, std::string *title)
{
    const int fd = ConnectionNumber(dpy);
    const double deadline = Now() + timeout;
    for (;;) {
        // Empty Xlib's queue before sleeping: an event already read from the socket, for instance
        // during windowPid's round trip, no longer makes the descriptor readable, and poll would
        // sleep on although the map had arrived.
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            // Override-redirect windows are menus, tooltips and the like, not a program's main
            // window. The root's mask also brings create, configure and destroy events, which are
            // dropped here.
            if (ev.type != MapNotify || ev.xmap.override_redirect)
                continue;
            // Taken before windowPid asks the server, so that the time of that request is not
            // counted in the start-up.
            const double at = Now();
            if (windowPid(dpy, ev.xmap.window) == c.pid) {
                *title = windowTitle(dpy, ev.xmap.window);
                return at - c.started;
            }
        }
        const double left = deadline - Now();
        if (left <= 0)
            return -1;
        pollfd p{fd, POLLIN, 0};
        // The cast rounds down, so one millisecond is added: with 0.0004 s left the timeout would
        // be 0 and the loop would spin. The result needs no check, as an early return only goes
        // round again and the deadline decides.
        poll(&p, 1, int(left * 1000) + 1);
    }
}

// Until the process used no processor time over 300 ms (5 s at most).
void waitIdle(int pid)
{
    double last = ProcessCpuSeconds(pid);
    int quiet = 0;
    const double deadline = Now() + 5;
    // Three equal readings in a row are needed, and a change starts the count again. Readings of
    // 0.41, 0.43, 0.43, 0.43, 0.43 give quiet = 0, 1, 2, 3 after the first, so the wait ends after
    // 400 ms.
    while (quiet < 3 && Now() < deadline) {
        usleep(100000);
        const double cpu = ProcessCpuSeconds(pid);
        quiet = cpu == last ? quiet + 1 : 0;
        last = cpu;
    }
}

// One complete run: start the process, time its first window, let it settle, read its memory, stop
// it. A process that does not start, or shows no window within 30 s, leaves shown at -1.
Launch launch(Display *dpy, const std::vector<std::string> &argv, const ProcessOptions &opt)
{
    // Selected before the process starts, so that its first map cannot be missed. On the root
    // window this mask reports the root's direct children, which are the top-level windows here.
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, True); // drop what earlier runs left
    Launch l;
    Child c = StartProcess(argv, opt);
    if (c.pid <= 0)
        return l;
    l.shown = waitForMap(dpy, c, 30, &l.title);
    if (l.shown >= 0) {
        // Read at once, before waitIdle lets the process do more work that does not belong to the
        // start-up.
        l.cpuAtShow = ProcessCpuSeconds(c.pid);
        waitIdle(c.pid);
        long current = 0;
        // Must come before StopProcess, since the kernel's memory figures go away with the
        // process. Only the peak is kept.
        ReadRss(c.pid, &current, &l.peakKb);
    }
    StopProcess(c);
    XSync(dpy, True);
    return l;
}

// Replaces the file with exactly these bytes. The settings texts bring their own \r\n line ends,
// and one holds a Latin-1 character that is not valid UTF-8.
void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Rows this machine cannot measure ({id, target}), each with the reason.
void emitNotMeasured(const std::vector<std::pair<const char *, const char *>> &rows, const char *what,
                     const std::string &why)
{
    for (const auto &[id, target] : rows) {
        Row row;
        row.id = id;
        row.what = what;
        row.target = target;
        row.verdict = Verdict::NotMeasured;
        row.note = why;
        Emit(row);
    }
}

} // namespace

void BenchStartup(const Config &cfg)
{
    // A start-up's time moves by a tenth from one round to the next on a
    // shared machine: enough rounds that the median does not follow them.
    const int rounds = cfg.quick ? 1 : 13;
    const bool haveProgram = access(cfg.program.c_str(), X_OK) == 0;
    const bool haveMinimal = access(cfg.minimal.c_str(), X_OK) == 0;
    // Started only in the last test below, so no server runs when one of the programs is missing.
    Xvfb x;
    std::string missing;
    if (!haveProgram)
        missing = "the program was not built (" + cfg.program + ")";
    else if (!haveMinimal)
        missing = "the minimal Qt program was not built";
    else if (!x.Start(1920, 1080))
        missing = "Xvfb could not be started";
    if (!missing.empty()) {
        emitNotMeasured({{"startup-empty", ""}, {"startup-50k", ""}, {"rss-50k", ""}},
                        "start-up and memory of the executable", missing);
        return;
    }

    namespace fs = std::filesystem;
    const std::string dir = cfg.workDir + "/startup";
    mkdir(dir.c_str(), 0755);
    // Private config, home and runtime folders keep the user's own settings out of the
    // measurement. The XDG rules want a runtime folder open to its owner alone, hence 0700.
    for (const char *sub : {"config", "home", "runtime"})
        mkdir((dir + "/" + sub).c_str(), 0700);

    // 100 folders of 500 images: a full catalogue.
    const int folders = cfg.quick ? 10 : 100;
    const int perFolder = cfg.quick ? 50 : 500;
    mkdir((dir + "/images").c_str(), 0755);
    // nom selects the current theme and the section of the same name lists its folders, one RepN
    // line each.
    std::string bigTheme = "[General]\r\nnom=Grand\r\n[Grand]\r\n";
    int images = 0;
    for (int i = 0; i < folders; ++i) {
        const std::string d = Fmt("%s/images/d%03d", dir.c_str(), i);
        images += MakeImageFolder(d, perFolder, 500 + unsigned(i), true);
        bigTheme += Fmt("Rep%d=%s\r\n", i, d.c_str());
    }

    // Each case runs its own copy: settings live next to the executable.
    const auto install = [&](const std::string &name, const std::string &ini) {
        const std::string d = dir + "/" + name;
        mkdir(d.c_str(), 0755);
        const std::string exe = d + "/ShuffleBackdrop";
        // Without overwrite_existing, a copy left in the work folder by an earlier run would make
        // copy_file throw.
        fs::copy_file(cfg.program, exe, fs::copy_options::overwrite_existing);
        writeFile(d + "/ShuffleBackdrop.ini", ini);
        return exe;
    };
    // The literal is split because f and a are hexadecimal digits, which the \xe9 escape would
    // otherwise swallow. No section follows for this theme, so it lists no folder.
    const std::string emptyExe = install("empty",
                                         "[General]\r\nnom=D\xe9"
                                         "faut\r\n");
    const std::string bigExe = install("big", bigTheme);

    ProcessOptions env;
    env.env = {"DISPLAY=" + x.Display(),
               "QT_QPA_PLATFORM=xcb",
               "XDG_CONFIG_HOME=" + dir + "/config",
               "HOME=" + dir + "/home",
               "XDG_RUNTIME_DIR=" + dir + "/runtime",
               "XDG_CURRENT_DESKTOP",
               "WAYLAND_DISPLAY",
               "SESSION_MANAGER"};

    Display *dpy = XOpenDisplay(x.Display().c_str());
    if (!dpy)
        throw std::runtime_error("cannot open the X display");
    XSetErrorHandler(ignoreErrors);

    std::vector<Launch> minimal, empty, big, blank;
    const auto run = [&](std::vector<Launch> &into, const std::vector<std::string> &argv) {
        // argv is copied because the caller's list is a temporary that is gone when the rounds
        // run; the vector and env outlive them. The whole Launch is kept aside, and only its time
        // goes to RunRounds. A failed run returns -1 there, which is why the rows below check
        // failed() before their verdict stands.
        return [&into, argv, &env, dpy] {
            into.push_back(launch(dpy, argv, env));
            return into.back().shown;
        };
    };
    // One warm-up of each, not counted.
    launch(dpy, {cfg.minimal}, env);
    launch(dpy, {cfg.minimal, "--blank"}, env);
    launch(dpy, {emptyExe}, env);
    launch(dpy, {bigExe}, env);
    // The order sets the indexes used below: 0 is the hello world, 1 the empty theme, 2 the full
    // theme, 3 the blank window.
    const Rounds r = RunRounds(rounds,
                               {run(minimal, {cfg.minimal}), run(empty, {emptyExe}), run(big, {bigExe}),
                                run(blank, {cfg.minimal, "--blank"})});
    // Closed while the server still runs: Xlib ends the whole process when it finds its connection
    // broken.
    XCloseDisplay(dpy);
    x.Stop();

    // The program's first window must be its main window, not a message.
    const auto failed = [](const std::vector<Launch> &v, const char *titleStart) {
        for (const Launch &l : v)
            if (l.shown < 0 || l.title.rfind(titleStart, 0) != 0)
                return true;
        return false;
    };
    // UTF-8, as windowTitle reads it; split because the c that follows is a hexadecimal digit too.
    const char *mainTitle = "Gestion de fonds d'\xc3\xa9"
                            "cran Ombrelune";
    const auto cpuMs = [](const std::vector<Launch> &v) {
        std::vector<double> s;
        for (const Launch &l : v)
            s.push_back(l.cpuAtShow);
        return Median(s) * 1000;
    };
    const auto peakMb = [](const std::vector<Launch> &v) {
        std::vector<double> kb;
        for (const Launch &l : v)
            kb.push_back(double(l.peakKb));
        // The kernel's kB are 1024 bytes: 50000 kB become 51.2 MB.
        return Median(kb) * 1024.0 / 1e6; // MB, not MiB
    };

    Row e;
    e.id = "startup-empty";
    e.what = "start-up to the window shown, empty theme (Xvfb)";
    e.measured = "median " + Ms(r.MedianOf(1)) + ", fastest " + Ms(Min(r.times[1]));
    e.compared = "Qt's hello world: " + Ms(r.MedianOf(0));
    e.result = Ms(r.MedianOf(1)) + " (" + Ratio(r.RatioOf(1, 0)) + " hello world)";
    e.target = "≤ 1.50× hello world";
    e.verdict = r.RatioOf(1, 0) <= 1.50 ? Verdict::Pass : Verdict::Fail;
    if (failed(empty, mainTitle) || failed(minimal, "Minimal") || failed(blank, "Minimal")) {
        e.verdict = Verdict::Fail;
        e.note = "the main window was not the first window shown (first: \"" + empty.front().title + "\")";
    } else {
        e.note = Fmt("CPU used by then: %.0f ms, hello world %.0f ms; a blank window that loads no font: %s, CPU "
                     "%.0f ms (%s)",
                     cpuMs(empty), cpuMs(minimal), Ms(r.MedianOf(3)).c_str(), cpuMs(blank),
                     (Ratio(r.RatioOf(1, 3)) + " of it").c_str());
    }
    Emit(e);

    Row b;
    b.id = "startup-50k";
    b.what = Fmt("start-up to the window shown, %d-image theme (Xvfb)", images);
    b.measured = "median " + Ms(r.MedianOf(2)) + ", fastest " + Ms(Min(r.times[2]));
    b.compared = "Qt's hello world: " + Ms(r.MedianOf(0));
    // The images are read once: no more than the empty start-up plus one
    // switch to the same theme (the window benchmark's rows, same run). The
    // switch a new process makes first pays, as a start-up does, for memory
    // the process never used before; a later one reuses what the previous
    // list freed.
    double switchMs = -1, warmSwitchMs = -1;
    // These rows must have been emitted before this benchmark runs, or the sum below has nothing
    // to use. Their text must go on starting with "median " and a number in milliseconds. The
    // first-switch row counts only as Report, because it is a Fail when a round went wrong; the
    // later switch also counts when it is a Fail, which may just mean that it was over its own
    // target.
    for (const Row &row : EmittedRows()) {
        if (row.id == "theme-switch-first" && row.verdict == Verdict::Report)
            std::sscanf(row.measured.c_str(), "median %lf", &switchMs);
        if (row.id == "theme-switch" && row.verdict != Verdict::NotMeasured)
            std::sscanf(row.measured.c_str(), "median %lf", &warmSwitchMs);
    }
    b.result = Ms(r.MedianOf(2)) + " (" + Ratio(r.RatioOf(2, 0)) + " hello world)";
    b.target = "≤ startup-empty + theme-switch-first";
    // The empty start-up plus a switch measured in milliseconds, in seconds.
    const auto withSwitch = [&](double ms) { return r.MedianOf(1) + ms / 1000; };
    if (switchMs > 0) {
        // An empty start-up of 0.200 s and a first switch of 350 ms give a limit of 0.550 s; a
        // full start-up of 0.500 s then passes at 0.91 of the sum.
        const double limit = withSwitch(switchMs);
        b.compared += ", empty theme " + Ms(r.MedianOf(1)) + " + first theme switch " + Ms(switchMs / 1000) + " = "
            + Ms(limit);
        b.result = Ms(r.MedianOf(2)) + " (" + Ratio(r.MedianOf(2) / limit) + " the sum)";
        b.verdict = r.MedianOf(2) <= limit ? Verdict::Pass : Verdict::Fail;
    } else {
        b.verdict = Verdict::NotMeasured;
    }
    // Checked last so that it overrides the verdict above, NotMeasured included.
    if (failed(big, mainTitle)) {
        b.verdict = Verdict::Fail;
        b.note = "the main window was not the first window shown (first: \"" + big.front().title + "\")";
    } else {
        b.note = Fmt("CPU used by then: %.0f ms", cpuMs(big));
        // The later switch is for information only and does not touch the verdict.
        if (switchMs <= 0)
            b.note += "; no theme-switch-first row in this run to compare with";
        else if (warmSwitchMs > 0)
            b.note += Fmt("; with a later switch (%s) the sum is %s, %s", Ms(warmSwitchMs / 1000).c_str(),
                          Ms(withSwitch(warmSwitchMs)).c_str(),
                          Ratio(r.MedianOf(2) / withSwitch(warmSwitchMs)).c_str());
    }
    Emit(b);

    const double ours = peakMb(big), base = peakMb(blank);
    Row m;
    m.id = "rss-50k";
    m.what = Fmt("peak resident memory, %d-image theme, idle after showing", images);
    m.measured = Fmt("%.1f MB", ours);
    m.compared = Fmt("blank Qt window: %.1f MB", base);
    m.result = Fmt("%.1f MB, %+.1f MB", ours, ours - base);
    m.target = "≤ 60 MB and ≤ 25 MB above the blank window";
    // Both limits must hold: 58 MB against a blank window of 30 MB is under 60 but 28 above, so it
    // fails.
    m.verdict = (ours <= 60 && ours - base <= 25) ? Verdict::Pass : Verdict::Fail;
    m.note = Fmt("empty theme: %.1f MB", peakMb(empty));
    // A run that showed no window has a peak of 0, which would pass both limits.
    if (failed(big, mainTitle) || failed(blank, "Minimal")) {
        m.verdict = Verdict::Fail;
        m.note = "measured on runs whose main window was not shown";
    }
    Emit(m);

    RemoveTree(dir);
}

// The logon start as a user's session runs it: the whole process, from
// spawn to exit, of "/WinRun" with "Auto fermeture", on a bare X server (the
// program's own root setter) with a session bus, against feh --bg-scale on
// the same 1920×1080 JPEG, start-up included on both sides.
void BenchLogon(const Config &cfg)
{
    const int rounds = cfg.quick ? 2 : 15; // as for the start-up rows
    const int screenW = 1920, screenH = 1080;
    // ids, targets and limits go together by index: 0 is the one-image theme, 1 the large one.
    // Their places in the rounds are one higher, as feh comes first.
    const char *ids[] = {"logon-1", "logon-50k"};
    const char *targets[] = {"≤ 1.50× feh", "≤ 2.00× feh"};
    const double limits[] = {1.5, 2.0};
    Xvfb x;
    std::string missing;
    if (access(cfg.program.c_str(), X_OK) != 0)
        missing = "the program was not built (" + cfg.program + ")";
    else if (!HaveProgram("feh") || !HaveProgram("dbus-daemon"))
        missing = "feh or dbus-daemon is not installed";
    else if (!x.Start(screenW, screenH))
        missing = "Xvfb could not be started";
    if (!missing.empty()) {
        emitNotMeasured({{ids[0], targets[0]}, {ids[1], targets[1]}}, "logon start (/WinRun) against feh", missing);
        return;
    }

    namespace fs = std::filesystem;
    const std::string dir = cfg.workDir + "/logon";
    mkdir(dir.c_str(), 0755);
    for (const char *sub : {"config", "home", "runtime", "one", "many"})
        mkdir((dir + "/" + sub).c_str(), 0700);
    const std::string jpg = dir + "/one/photo.jpg";
    WritePhotoJpeg(jpg, cfg.quick ? 640 : screenW, cfg.quick ? 360 : screenH, 90, 7);

    // 50000 names for the same picture (hard links): whichever is picked,
    // the change sets a 1920×1080 JPEG.
    const int folders = cfg.quick ? 10 : 100;
    const int perFolder = cfg.quick ? 50 : 500;
    std::string manyFolders;
    for (int i = 0; i < folders; ++i) {
        const std::string d = Fmt("%s/many/d%03d", dir.c_str(), i);
        mkdir(d.c_str(), 0755);
        // Links take no room for picture data but need one file system. create_hard_link throws if
        // the name already exists.
        for (int j = 0; j < perFolder; ++j)
            fs::create_hard_link(jpg, Fmt("%s/photo%04d.jpg", d.c_str(), j));
        manyFolders += Fmt("Rep%d=%s\r\n", i, d.c_str());
    }
    const std::string general = "[General]\r\nnom=Logon\r\nWinStartupActivate=1\r\nAutoClose=1\r\n";
    const auto install = [&](const std::string &name, const std::string &repertoires) {
        // The -app ending keeps the program and its settings out of the picture folders one and
        // many.
        const std::string d = dir + "/" + name + "-app";
        mkdir(d.c_str(), 0755);
        const std::string exe = d + "/ShuffleBackdrop";
        fs::copy_file(cfg.program, exe, fs::copy_options::overwrite_existing);
        writeFile(d + "/ShuffleBackdrop.ini", general + "[Logon]\r\n" + repertoires);
        return exe;
    };
    const std::string oneExe = install("one", "Rep0=" + dir + "/one\r\n");
    const std::string manyExe = install("many", manyFolders);

    // The session bus the program finds at logon.
    const std::string bus = "unix:path=" + dir + "/runtime/bus";
    // --nofork keeps the daemon as our direct child, so that StopProcess reaches it at the end.
    Child busDaemon = StartProcess({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus});
    // The socket file shows that the bus is listening. The wait is at most 100 × 20 ms = 2 s, then
    // the benchmark goes on regardless.
    for (int i = 0; i < 100 && access((dir + "/runtime/bus").c_str(), F_OK) != 0; ++i)
        usleep(20000);

    ProcessOptions env;
    env.env = {"DISPLAY=" + x.Display(),
               "QT_QPA_PLATFORM=xcb",
               "XDG_CONFIG_HOME=" + dir + "/config",
               "HOME=" + dir + "/home",
               "XDG_RUNTIME_DIR=" + dir + "/runtime",
               "DBUS_SESSION_BUS_ADDRESS=" + bus,
               "XDG_CURRENT_DESKTOP",
               "WAYLAND_DISPLAY",
               "SWAYSOCK",
               "SESSION_MANAGER"};

    Display *dpy = XOpenDisplay(x.Display().c_str());
    if (!dpy)
        throw std::runtime_error("cannot open the X display");
    XSetErrorHandler(ignoreErrors);

    // Each contender must publish a new root pixmap and end by itself.
    int missed[3] = {0, 0, 0};
    std::vector<double> cpu[3];
    const auto timed = [&](int who, const std::vector<std::string> &argv) {
        // who and argv are copied, as they are gone once timed returns; the rest belongs to
        // BenchLogon and outlives the closure.
        return [&, who, argv] {
            const unsigned long before = platform::detail::rootPixmap(dpy);
            const ProcessResult r = RunProcess(argv, env);
            const unsigned long after = platform::detail::rootPixmap(dpy);
            // An unchanged id means that this run set nothing: what is on the root is still the
            // previous contender's picture. The time is returned all the same, and the count turns
            // the row into a Fail.
            if (r.exitCode != 0 || after == 0 || after == before)
                ++missed[who];
            cpu[who].push_back(r.cpu);
            return r.wall;
        };
    };
    const auto feh = timed(0, {"feh", "--bg-scale", jpg});
    const auto one = timed(1, {oneExe, "/WinRun"});
    const auto many = timed(2, {manyExe, "/WinRun"});
    // One warm-up of each; its misses and CPU times are cleared below so that only counted rounds
    // remain.
    feh();
    one();
    many();
    missed[0] = missed[1] = missed[2] = 0;
    for (std::vector<double> &c : cpu)
        c.clear();
    const Rounds r = RunRounds(rounds, {feh, one, many});
    XCloseDisplay(dpy);
    StopProcess(busDaemon);
    x.Stop();

    for (int i = 0; i < 2; ++i) {
        const int who = i + 1;
        const double ratio = r.RatioOf(size_t(who), 0);
        Row row;
        row.id = ids[i];
        row.what = Fmt("logon start (/WinRun, \"Auto fermeture\"), %d-image theme, %d×%d JPEG, whole process (Xvfb, "
                       "session bus)",
                       i == 0 ? 1 : folders * perFolder, cfg.quick ? 640 : screenW, cfg.quick ? 360 : screenH);
        row.measured = "median " + Ms(r.MedianOf(size_t(who)));
        row.compared = "feh --bg-scale: " + Ms(r.MedianOf(0));
        row.result = Ratio(ratio) + " feh";
        row.target = targets[i];
        row.verdict = ratio <= limits[i] ? Verdict::Pass : Verdict::Fail;
        row.note = Fmt("start-up included on both sides; CPU %s against feh's %s (%s)", Ms(Median(cpu[who])).c_str(),
                       Ms(Median(cpu[0])).c_str(), Ratio(Median(cpu[who]) / Median(cpu[0])).c_str());
        // feh's misses fail both rows too, since its time is the base of both ratios.
        if (missed[who] || missed[0]) {
            row.verdict = Verdict::Fail;
            row.note = Fmt("root pixmap not published or bad exit: program %d, feh %d times", missed[who], missed[0]);
        }
        Emit(row);
    }
    RemoveTree(dir);
}

} // namespace bench
