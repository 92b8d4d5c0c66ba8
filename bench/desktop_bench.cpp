// SPDX-License-Identifier: GPL-3.0-or-later
// Applying a wallpaper on a bare X server: the program's own path (registry
// values written, then the broadcast, which paints the root window when no
// desktop is detected) against feh --bg-scale on the same picture.

#include "benchkit.h"
#include "photo.h"
#include "suite.h"

#include "platform/platform.h"
#include "wallpaper/wallpaper.h"

#include <QString>

#include <cstdlib>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

// Xlib last: its macros clash with Qt's names.
#include "platform/linux/x11rootpixmap.h"

namespace bench {

namespace {

struct EnvVar {
    std::string name;
    bool had;
    std::string old;
    EnvVar(const char *n, const char *value)
        : name(n)
    {
        const char *o = std::getenv(n);
        had = o != nullptr;
        if (o)
            old = o;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvVar()
    {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

} // namespace

void BenchX11(const Config &cfg)
{
    const int screenW = 1920, screenH = 1080;
    const int rounds = cfg.quick ? 2 : 7;
    const std::string target = "≤ 1.00× feh";

    Xvfb x;
    const bool haveFeh = HaveProgram("feh");
    if (!haveFeh || !x.Start(screenW, screenH)) {
        Row row;
        row.id = "x11";
        row.what = "applying a wallpaper on X11 (Xvfb)";
        row.target = target;
        row.verdict = Verdict::NotMeasured;
        row.note = haveFeh ? "Xvfb could not be started" : "feh is not installed";
        Emit(row);
        return;
    }

    const std::string dir = cfg.workDir + "/x11";
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/config").c_str(), 0700);
    mkdir((dir + "/home").c_str(), 0700);

    // The program's desktop detection must land on the plain X11 setter.
    EnvVar display("DISPLAY", x.Display().c_str());
    EnvVar desktop("XDG_CURRENT_DESKTOP", nullptr);
    EnvVar sway("SWAYSOCK", nullptr);
    EnvVar wayland("WAYLAND_DISPLAY", nullptr);
    EnvVar config("XDG_CONFIG_HOME", (dir + "/config").c_str());

    Display *dpy = XOpenDisplay(x.Display().c_str());
    if (!dpy)
        throw std::runtime_error("cannot open the X display");

    // The program runs in its executable's folder and converts there.
    char cwd[4096];
    const std::string previous = getcwd(cwd, sizeof cwd) ? cwd : "/";
    const std::string exeDir = ExecutableDir();
    if (chdir(exeDir.c_str()) != 0)
        throw std::runtime_error("cannot enter " + exeDir);
    const AppPaths paths = AppPaths::inFolder(QString::fromStdString(exeDir));

    struct Picture {
        const char *id;
        int w, h;
    };
    const Picture pictures[] = {
        {"x11-screen", cfg.quick ? 640 : screenW, cfg.quick ? 360 : screenH},
        {"x11-24mp", cfg.quick ? 1200 : 6000, cfg.quick ? 800 : 4000},
    };
    for (const Picture &p : pictures) {
        const std::string jpg = Fmt("%s/%s.jpg", dir.c_str(), p.id);
        WritePhotoJpeg(jpg, p.w, p.h, 90, 11);
        const QString source = QString::fromStdString(jpg);

        int oursMissed = 0, fehMissed = 0;
        // Judged on processor time (user + system): wall time also holds
        // the disk's flush of the bitmap and the wait for a core, both of
        // which follow the other work on the machine. Wall times are given.
        std::vector<double> oursWall, fehWall;
        // Each setter must publish a new pixmap (and frees the one before,
        // as it would on a desktop).
        const auto ours = [&] {
            const unsigned long before = platform::detail::rootPixmap(dpy);
            const double t0 = Now(), c0 = SelfCpuSeconds();
            setWallpaper(paths, source, DisplayMode::Stretch);
            const double cpu = SelfCpuSeconds() - c0;
            oursWall.push_back(Now() - t0);
            const unsigned long after = platform::detail::rootPixmap(dpy);
            if (after == 0 || after == before)
                ++oursMissed;
            return cpu;
        };
        ProcessOptions fehEnv;
        fehEnv.env = {"HOME=" + dir + "/home"};
        const auto feh = [&] {
            const unsigned long before = platform::detail::rootPixmap(dpy);
            const ProcessResult r = RunProcess({"feh", "--bg-scale", jpg}, fehEnv);
            const unsigned long after = platform::detail::rootPixmap(dpy);
            if (r.exitCode != 0 || after == 0 || after == before)
                ++fehMissed;
            fehWall.push_back(r.wall);
            return r.cpu;
        };
        ours();
        feh();
        oursWall.clear();
        fehWall.clear();
        const Rounds r = RunRounds(rounds, {ours, feh});
        const double ratio = r.RatioOf(0, 1);

        // Where the program's time goes: the conversion, then the broadcast
        // that reads the bitmap back and paints the root window.
        std::vector<double> convert, broadcast;
        for (int i = 0; i < (cfg.quick ? 1 : 3); ++i) {
            double t0 = Now();
            convertPictureToBitmap(source, QString::fromStdString(exeDir) + u'/' + BitmapFileName);
            convert.push_back(Now() - t0);
            t0 = Now();
            platform::broadcastWallpaperChange();
            broadcast.push_back(Now() - t0);
        }

        Row row;
        row.id = p.id;
        row.what = Fmt("setWallpaper (stretched) on a %d×%d Xvfb screen, %d×%d JPEG", screenW, screenH, p.w, p.h);
        row.what += ", processor time";
        row.measured = Ms(r.MedianOf(0)) + " CPU (wall " + Ms(Median(oursWall)) + ")";
        row.compared = "feh --bg-scale: " + Ms(r.MedianOf(1)) + " CPU (wall " + Ms(Median(fehWall)) + ")";
        row.result = Ratio(ratio) + " feh";
        row.target = target;
        row.verdict = ratio <= 1.0 ? Verdict::Pass : Verdict::Fail;
        row.note = Fmt("of which convertPictureToBitmap %s and the broadcast (bitmap read, scaled, painted) %s; "
                       "feh timed as the command a user runs, start-up included",
                       Ms(Median(convert)).c_str(), Ms(Median(broadcast)).c_str());
        if (oursMissed || fehMissed) {
            row.verdict = Verdict::Fail;
            row.note = Fmt("root pixmap not published: program %d, feh %d times", oursMissed, fehMissed);
        }
        Emit(row);
    }
    unlink((exeDir + "/" + BitmapFileName.toStdString()).c_str());
    (void)chdir(previous.c_str());
    XCloseDisplay(dpy);
    x.Stop();
    RemoveTree(dir);
}

} // namespace bench
