// SPDX-License-Identifier: GPL-3.0-or-later
// sb_bench_window: the main window in this process, offscreen.
//   theme-switch   picking the 50000-image theme in themeList until imageList
//                  holds every name and the window has repainted
//   theme-switch-first  the same switch as the first thing a new process
//                  does once its window is shown (its heap still fresh, as at
//                  start-up), each round in a process of its own
//   slideshow-cpu  processor time used by the slideshow while it waits
// Rows go to standard output for sb_bench.

#include "benchkit.h"
#include "photo.h"
#include "suite.h"
#include "widgetlookup.h"

#include "theme/theme.h"
#include "ui/uikit.h"
#include "ui/controls.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace bench;

namespace {

int rowOf(const QListWidget *list, const QString &text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return i;
    return -1;
}

// What a click on a theme name does: select it, then the click handler.
void pickTheme(MainWindow &form, const QString &name)
{
    {
        const QSignalBlocker blocker(child<QListWidget>(form, "themeList"));
        child<QListWidget>(form, "themeList")->setCurrentRow(rowOf(child<QListWidget>(form, "themeList"), name));
    }
    form.onThemeSelected();
}

} // namespace

int main(int argc, char **argv)
{
    bool quick = false;
    std::string work = "/tmp";
    int firstSwitchImages = 0; // a round of theme-switch-first: the images expected
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            quick = true;
        else if (a == "--workdir" && i + 1 < argc)
            work = argv[++i];
        else if (a == "--first-switch" && i + 1 < argc)
            firstSwitchImages = std::atoi(argv[++i]);
    }
    // A benchmark that hangs must not hold up the run.
    alarm(quick ? 60 : 600);

    QApplication app(argc, argv);
    const std::string dir = work + "/window";
    mkdir(dir.c_str(), 0755);
    const std::string appDir = dir + "/app";
    mkdir(appDir.c_str(), 0755);

    const int folders = quick ? 10 : 100;
    const int perFolder = quick ? 50 : 500;
    const int waitSeconds = quick ? 1 : 10;
    std::string ini = Fmt("[General]\r\nnom=Petit\r\nNbSecondeDefile=%d\r\nTimerActivate=0\r\n[Grand]\r\n",
                          waitSeconds);
    int images = 0;
    // The settings every round starts from.
    const auto writeSettings = [&] { std::ofstream(appDir + "/ShuffleBackdrop.ini", std::ios::binary) << ini; };
    // A round of theme-switch-first finds the files and settings ready.
    if (firstSwitchImages == 0) {
        mkdir((dir + "/images").c_str(), 0755);
        for (int i = 0; i < folders; ++i) {
            const std::string d = Fmt("%s/images/d%03d", dir.c_str(), i);
            images += MakeImageFolder(d, perFolder, 900 + unsigned(i), true);
            ini += Fmt("Rep%d=%s\r\n", i, d.c_str());
        }
        // The slideshow's theme: two small real pictures.
        const std::string small = dir + "/small";
        mkdir(small.c_str(), 0755);
        WritePhotoJpeg(small + "/a.jpg", 160, 120, 85, 1);
        WritePhotoJpeg(small + "/b.jpg", 160, 120, 85, 2);
        ini += "[Petit]\r\nRep0=" + small + "\r\n";
        writeSettings();
    }

    // Any modal box would wait for a user who is not there: close it and say so.
    int boxes = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&boxes] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            ++boxes;
            w->close();
        }
    });
    closer.start(100);

    StartupContext context;
    context.arguments = QStringList{QStringLiteral("ShuffleBackdrop")};
    context.paths = AppPaths::inFolder(QString::fromStdString(appDir));
    Theme theme;
    ProgramWindows windows;
    auto window = std::make_unique<MainWindow>(context, theme, windows);
    MainWindow &form = *window;
    form.show();
    QApplication::processEvents();

    const QString big = QStringLiteral("Grand"), little = QStringLiteral("Petit");
    int failures = 0;

    if (firstSwitchImages > 0) {
        const double c0 = CpuSeconds(), t0 = Now();
        pickTheme(form, big);
        QApplication::processEvents(); // layout and repaint
        const double wall = Now() - t0, cpu = CpuSeconds() - c0;
        std::printf("FIRST\t%.6f\t%.6f\t%d\n", wall, cpu,
                    child<ModelListBox>(form, "imageList")->count() == firstSwitchImages ? 1 : 0);
        return boxes ? 1 : 0;
    }

    // ---- Theme switch --------------------------------------------------
    {
        const int rounds = quick ? 2 : 9;
        std::vector<double> handler, total, cpu;
        // One unmeasured switch warms the folder cache.
        pickTheme(form, big);
        pickTheme(form, little);
        QApplication::processEvents();
        for (int i = 0; i < rounds; ++i) {
            const double c0 = CpuSeconds();
            const double t0 = Now();
            pickTheme(form, big);
            const double t1 = Now();
            QApplication::processEvents(); // layout and repaint
            const double t2 = Now();
            cpu.push_back(CpuSeconds() - c0);
            handler.push_back(t1 - t0);
            total.push_back(t2 - t0);
            if (child<ModelListBox>(form, "imageList")->count() != images)
                ++failures;
            pickTheme(form, little);
            QApplication::processEvents();
        }
        Row row;
        row.id = "theme-switch";
        row.what = Fmt("theme switch until imageList holds %d images and has repainted (offscreen)", images);
        row.measured = "median " + Ms(Median(total)) + ", fastest " + Ms(Min(total));
        row.compared = "—";
        row.result = Ms(Median(total)) + " (handler " + Ms(Median(handler)) + ")";
        row.target = "≤ 150 ms";
        row.verdict = Median(total) <= 0.150 ? Verdict::Pass : Verdict::Fail;
        row.note = Fmt("CPU %s", Ms(Median(cpu)).c_str());
        if (failures) {
            row.verdict = Verdict::Fail;
            row.note = Fmt("imageList did not hold every image %d times", failures);
        }
        Emit(row);
    }

    // ---- The same switch, first thing in a new process -------------------
    {
        const int rounds = quick ? 2 : 7;
        std::vector<double> wall, cpu;
        int bad = 0;
        for (int i = 0; i < rounds; ++i) {
            // Each round starts from the settings this process started from.
            writeSettings();
            ProcessOptions opt;
            opt.captureOut = true;
            const ProcessResult r = RunProcess({argv[0], "--workdir", work, "--first-switch", std::to_string(images)},
                                               opt);
            double w = 0, c = 0;
            int complete = 0;
            if (r.exitCode != 0 || std::sscanf(r.out.c_str(), "FIRST\t%lf\t%lf\t%d", &w, &c, &complete) != 3
                || !complete) {
                ++bad;
                continue;
            }
            wall.push_back(w);
            cpu.push_back(c);
        }
        Row row;
        row.id = "theme-switch-first";
        row.what = "the same switch as the first thing a new process does once its window is shown (offscreen)";
        row.compared = "—";
        row.target = "—";
        if (wall.empty()) {
            row.verdict = Verdict::Fail;
            row.note = "no round completed";
        } else {
            row.measured = "median " + Ms(Median(wall)) + ", fastest " + Ms(Min(wall));
            row.result = Ms(Median(wall));
            row.verdict = bad ? Verdict::Fail : Verdict::Report;
            row.note = bad ? Fmt("%d round(s) failed or missed images", bad) : Fmt("CPU %s", Ms(Median(cpu)).c_str());
        }
        Emit(row);
        writeSettings();
    }

    // ---- Slideshow wait ------------------------------------------------
    {
        pickTheme(form, little);
        QApplication::processEvents();
        {
            const QSignalBlocker blocker(child<ModelListBox>(form, "imageList"));
            child<ModelListBox>(form, "imageList")->setCurrentRow(0);
        }
        // From the first line, the slideshow shows the second (last) picture
        // and waits once.
        const double cpu0 = CpuSeconds(), t0 = Now();
        form.onSlideshowClicked();
        const double wall = Now() - t0, cpu = CpuSeconds() - cpu0;
        const double share = wall > 0 ? cpu / wall : 0;
        Row row;
        row.id = "slideshow-cpu";
        row.what = Fmt("process CPU during a %d-second slideshow wait", waitSeconds);
        row.measured = Fmt("%.3f s CPU in %.2f s", cpu, wall);
        row.compared = "—";
        row.result = Fmt("%.2f%% of one core", share * 100);
        row.target = "≤ 2% of one core";
        row.verdict = share <= 0.02 ? Verdict::Pass : Verdict::Fail;
        if (wall < waitSeconds) {
            row.verdict = Verdict::Fail;
            row.note = "the slideshow returned before its wait";
        }
        Emit(row);
    }

    if (boxes)
        std::printf("note: %d modal box(es) were closed by the benchmark\n", boxes);
    window.reset(); // stores the theme name while its folder still exists
    RemoveTree(dir);
    return 0;
}
