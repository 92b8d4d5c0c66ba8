// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue scan, name look-up, JPEG conversion and settings writes,
// each against what a user or a plain implementation would do instead.

#include "benchkit.h"
#include "photo.h"
#include "suite.h"

#include "settings/settings.h"
#include "theme/imagecatalogue.h"
#include "theme/picturekinds.h"
#include "theme/theme.h"
#include "wallpaper/wallpaper.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

// Keeps the optimiser from dropping work whose result is unused.
volatile std::size_t g_sink = 0;

// chdir for the scope: settings and the bitmap are named relatively.
struct InDir {
    std::string previous;
    explicit InDir(const std::string &dir)
    {
        char buf[4096];
        // If the current directory cannot be found out, the scope ends in the root directory.
        previous = getcwd(buf, sizeof buf) ? buf : "/";
        // Throwing from the constructor means the destructor does not run, which is right because
        // the directory has not changed.
        if (chdir(dir.c_str()) != 0)
            throw std::runtime_error("cannot enter " + dir);
    }
    ~InDir() { (void)chdir(previous.c_str()); }
};

// find prints one name per line, so this is the number of files it matched. The generated names
// contain no newline that would count twice.
size_t countLines(const std::string &s)
{
    return size_t(std::count(s.begin(), s.end(), '\n'));
}

} // namespace

// ---- scanImages ------------------------------------------------------------

void BenchScan(const Config &cfg)
{
    // Both cases hold the same number of files: 50000 in one folder, or 500 in each of 100. The
    // difference between the two rows is thus the cost of many folders.
    const int total = cfg.quick ? 2000 : 50000;
    const int folders = 100;
    const int rounds = cfg.quick ? 3 : 11;
    const std::string root = cfg.workDir + "/scan";
    mkdir(root.c_str(), 0755);

    struct Case {
        const char *id;
        const char *what;
        std::vector<std::string> dirs;
    };
    std::vector<Case> cases;
    {
        Case one{"scan-one", nullptr, {root + "/one"}};
        MakeImageFolder(one.dirs[0], total, 1, false);
        cases.push_back(one);
        Case many{"scan-100", nullptr, {}};
        mkdir((root + "/many").c_str(), 0755);
        for (int i = 0; i < folders; ++i) {
            const std::string d = Fmt("%s/many/d%03d", root.c_str(), i);
            // Each folder has its own seed, so the mixes differ from one another but are the same
            // in every run. Passing false adds files that are not pictures, which gives the
            // filters of both sides something to reject.
            MakeImageFolder(d, total / folders, 100 + unsigned(i), false);
            many.dirs.push_back(d);
        }
        cases.push_back(many);
    }

    // Each case gets a new Theme with its own catalogue, so nothing carries over from the case
    // before.
    for (Case &c : cases) {
        Theme theme;
        theme.name = QStringLiteral("Bench");
        for (const std::string &d : c.dirs)
            theme.folders.append(QString::fromStdString(d));
        theme.images = std::make_unique<ImageCatalogue>();

        // Builds find DIR... -maxdepth 1 ( -iname A -o -iname B ... ). No shell is involved, so
        // the parentheses and stars need no quoting. -iname ignores case, which the folders need
        // because they hold .JPG and .Jpg as well.
        std::vector<std::string> findArgs{"find"};
        findArgs.insert(findArgs.end(), c.dirs.begin(), c.dirs.end());
        // Every kind the catalogue lists, so that both count the same files.
        findArgs.insert(findArgs.end(), {"-maxdepth", "1", "("});
        // The first pattern has no -o before it; each one added in the loop below brings its own.
        findArgs.insert(findArgs.end(), {"-iname", "*." + std::string(BitmapExtension)});
        for (const std::string_view kind : convertedExtensions())
            findArgs.insert(findArgs.end(), {"-o", "-iname", "*." + std::string(kind)});
        findArgs.push_back(")");
        ProcessOptions capture;
        // The output is needed to count names. It also makes find write out its results in the
        // timed rounds.
        capture.captureOut = true;

        // Warm the cache, and check that both see the same files.
        theme.scanImages();
        const ProcessResult warm = RunProcess(findArgs, capture);
        const size_t found = countLines(warm.out);
        // Read after a completed scan, and compared with find's count once the timing is done.
        const int ours = theme.images->count();

        // The order fixes the indexes used below: 0 is the scan, 1 is find. The time of find is
        // the wall time of RunProcess, so it includes starting the process and reading its output.
        const Rounds r = RunRounds(rounds,
                                   {
                                       [&] {
                                           const double t0 = Now();
                                           theme.scanImages();
                                           return Now() - t0;
                                       },
                                       [&] { return RunProcess(findArgs, capture).wall; },
                                   });
        // Scan time over find time, so below 1 the scan is faster. A scan of 26 ms against a find
        // of 20 ms gives 1.30, the most that still passes.
        const double ratio = r.RatioOf(0, 1);
        Row row;
        row.id = c.id;
        row.what = c.dirs.size() == 1
            ? Fmt("Theme::scanImages, %d files in one folder, warm cache", total)
            : Fmt("Theme::scanImages, %zu folders of %d files, warm cache", c.dirs.size(), total / int(c.dirs.size()));
        row.measured = Ms(r.MedianOf(0)) + Fmt(" (%d images)", ours);
        row.compared = "find: " + Ms(r.MedianOf(1)) + Fmt(" (%zu names)", found);
        row.result = Ratio(ratio) + " find";
        row.target = "≤ 1.30× find";
        row.verdict = ratio <= 1.30 ? Verdict::Pass : Verdict::Fail;
        // A scan that misses files would look fast, so a different count fails the row whatever
        // the ratio says.
        if (size_t(ours) != found) {
            row.verdict = Verdict::Fail;
            row.note = "the scan and find disagree on the number of images";
        }
        Emit(row);
    }
    RemoveTree(root);
}

// ---- Find ----------------------------------------------------------------

void BenchFind(const Config &cfg)
{
    // The full run fills the catalogue up to MaxImages, the largest size used here, where a linear
    // search costs most.
    const int count = cfg.quick ? 2000 : ImageCatalogue::MaxImages;
    const int rounds = cfg.quick ? 3 : 9;
    ImageCatalogue catalogue;
    // A fixed seed, so each run asks for the same names in the same order.
    std::mt19937 rng(7);
    // Names are numbered without gaps from 0, and 500 in a row share a folder: entry 1234 is
    // IMG_001234.jpg in Dossier 2.
    for (int i = 0; i < count; ++i)
        catalogue.add(QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')),
                      QStringLiteral("/home/lea/Images/Voyages/Dossier %1/").arg(i / 500));
    // Fresh strings, not shared with the catalogue's, as the list's text is.
    std::vector<QString> hits, misses;
    // 1024 is a power of two, so the timed loops can wrap around with & 1023 instead of a
    // division.
    for (int i = 0; i < 1024; ++i) {
        // Drawn below count, so each hit exists. The misses start at count and are padded to seven
        // digits, so no entry has such a name: with 2000 entries the lowest is IMG_0002000.jpg.
        hits.push_back(QStringLiteral("IMG_%1.jpg").arg(int(rng() % unsigned(count)), 6, 10, QLatin1Char('0')));
        misses.push_back(QStringLiteral("IMG_%1.jpg").arg(int(count + rng() % 100000u), 7, 10, QLatin1Char('0')));
    }

    // The straightforward look-up: first entry with that exact name.
    const auto linear = [&catalogue](const QString &name) -> const CatalogueImage * {
        // Returns the address of the entry inside the catalogue, or null when no name matches, so
        // that it can be compared directly with what find returns.
        for (int i = 0; i < catalogue.count(); ++i) {
            if (catalogue.entry(i).fileName == name)
                return &catalogue.entry(i);
        }
        return nullptr;
    };
    // Reads through the returned pointer, so the result of each look-up is really used; a miss
    // adds 0.
    const auto folderSize = [](const CatalogueImage *image) { return image ? size_t(image->folder.size()) : 0; };

    // The scan is so much slower that it gets far fewer calls per round. Both contenders divide by
    // their own number of calls, so the figures are seconds per call either way.
    const int fastCalls = cfg.quick ? 20000 : 200000;
    const int slowCalls = cfg.quick ? 200 : 300;
    for (const bool hit : {true, false}) {
        const std::vector<QString> &q = hit ? hits : misses;
        // Correctness first: both must agree on every query.
        for (const QString &name : q) {
            // Compares pointers, so both must find the same entry and not just an equal name; on a
            // miss both must be null. A mismatch throws before anything is timed.
            if (catalogue.find(name) != linear(name))
                throw std::runtime_error("find and the linear scan disagree");
        }
        const Rounds r = RunRounds(rounds,
                                   {
                                       [&] {
                                           const double t0 = Now();
                                           for (int i = 0; i < fastCalls; ++i)
                                               g_sink = g_sink + folderSize(catalogue.find(q[size_t(i) & 1023]));
                                           // 200000 calls in 0.02 s give 1e-7, which is printed as
                                           // 100 ns/call.
                                           return (Now() - t0) / fastCalls;
                                       },
                                       [&] {
                                           const double t0 = Now();
                                           for (int i = 0; i < slowCalls; ++i)
                                               g_sink = g_sink + folderSize(linear(q[size_t(i) & 1023]));
                                           return (Now() - t0) / slowCalls;
                                       },
                                   });
        const double perCall = r.MedianOf(0);
        Row row;
        row.id = hit ? "find-hit" : "find-miss";
        row.what = Fmt("ImageCatalogue::find, %s, %d entries", hit ? "hit" : "miss", count);
        row.measured = Fmt("%.0f ns/call", perCall * 1e9);
        row.compared = Fmt("linear scan: %.1f µs/call", r.MedianOf(1) * 1e6);
        // The indexes are the other way round from the scan benchmark: linear time over find time,
        // so a larger number is better for find.
        row.result = Fmt("%.3f µs/call (%.0f× faster than the scan)", perCall * 1e6, r.RatioOf(1, 0));
        row.target = "≤ 1 µs/call";
        // Judged on the time itself, not on the ratio, which is shown only for information.
        row.verdict = perCall <= 1e-6 ? Verdict::Pass : Verdict::Fail;
        Emit(row);
    }
}

// ---- convertPictureToBitmap ---------------------------------------------------

namespace {

std::string imageMagick()
{
    // The distribution's own binary, not a wrapper earlier on PATH.
    for (const char *p : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
        if (access(p, X_OK) == 0)
            return p;
    // May be empty, in which case BenchJpeg reports the row as not measured.
    return FindProgram("convert");
}

QByteArray readAll(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    // A file that cannot be read gives an empty array, and the pixel comparison in BenchJpeg has
    // to allow for that.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void BenchJpeg(const Config &cfg)
{
    // 6000 by 4000 makes 24 megapixels; the quick run uses 0.24.
    const int width = cfg.quick ? 600 : 6000;
    const int height = cfg.quick ? 400 : 4000;
    // convert's own time spreads by a quarter from one run to the next:
    // enough rounds that the median ratio does not follow one slow round.
    const int rounds = cfg.quick ? 2 : 15;
    const std::string dir = cfg.workDir + "/jpeg";
    mkdir(dir.c_str(), 0755);
    const std::string jpg = dir + "/photo.jpg";
    // Without the photo there is nothing to compare, so this throws and emits no row.
    if (!WritePhotoJpeg(jpg, width, height, 90, 42))
        throw std::runtime_error("cannot write the test photo");
    struct stat st {
    };
    stat(jpg.c_str(), &st);
    // Both result rows start with this text, and so does the row for missing tools.
    const std::string what = Fmt("convertPictureToBitmap, %d×%d (%.1f MP) photo, %.1f MB JPEG", width, height,
                                 width * double(height) / 1e6, double(st.st_size) / 1e6);

    const std::string djpeg = FindProgram("djpeg");
    const std::string convert = imageMagick();
    const std::string ours = dir + "/" + BitmapFileName.toStdString();
    const std::string djpegOut = dir + "/djpeg.bmp";
    const std::string convertOut = dir + "/convert.bmp";
    // Lives until the function returns, so the conversion and both child programs run with dir as
    // their current directory.
    InDir in(dir);
    const QString source = QString::fromStdString(jpg);

    // Checked before any timing. One row with the id jpeg then stands for the two that would
    // otherwise follow, and its target names both limits.
    if (djpeg.empty() || convert.empty()) {
        Row row;
        row.id = "jpeg";
        row.what = what;
        row.verdict = Verdict::NotMeasured;
        row.target = "≤ 1.05× djpeg, ≥ 3× faster than convert";
        row.note = "djpeg or ImageMagick convert is not installed";
        Emit(row);
        return;
    }

    // ImageMagick decodes on every free core, djpeg and the conversion on
    // one: the verdicts compare processor time on one and the same core;
    // wall times are given too.
    const OneCoreRounds r = RunRoundsOnOneCore(
        rounds,
        {
            CallContender([&] { convertPictureToBitmap(source, QString::fromStdString(ours)); }),
            ChildContender({djpeg, "-bmp", "-outfile", djpegOut, jpg}),
            ChildContender({convert, jpg, convertOut}),
        });
    // The pixels against djpeg's.
    const QByteArray a = readAll(ours), b = readAll(djpegOut);
    // The first 54 bytes are left out, so only what follows them has to match. The lengths must be
    // equal and above 54, so two unreadable files, both empty, do not pass as identical.
    const bool same = a.size() == b.size() && a.size() > 54 && a.mid(54) == b.mid(54);
    // Contender 0 is the conversion, 1 is djpeg and 2 is convert, in the order of the list above.
    const double vsDjpeg = r.cpu.RatioOf(0, 1);
    // Turned round, so that it reads as a speed-up: 0.7 s for convert against 0.2 s for the
    // conversion gives 3.5, which meets the target of 3.
    const double convertSpeedup = r.cpu.RatioOf(2, 0);
    const std::string walls = Fmt("wall: conversion %s, djpeg %s, convert %s", Ms(Median(r.wall[0])).c_str(),
                                  Ms(Median(r.wall[1])).c_str(), Ms(Median(r.wall[2])).c_str());

    Row row;
    row.id = "jpeg-djpeg";
    row.what = what + ", processor time, one core";
    row.measured = Ms(r.cpu.MedianOf(0)) + " CPU";
    row.compared = "djpeg -bmp: " + Ms(r.cpu.MedianOf(1)) + " CPU";
    row.result = Ratio(vsDjpeg) + " djpeg";
    row.target = "≤ 1.05× djpeg";
    row.verdict = vsDjpeg <= 1.05 ? Verdict::Pass : Verdict::Fail;
    row.note = std::string(same ? "pixels identical to djpeg's" : "pixels differ from djpeg's") + "; " + walls;
    // Overrides the verdict on time: being fast does not count if the pixels differ.
    if (!same)
        row.verdict = Verdict::Fail;
    Emit(row);

    Row row2;
    row2.id = "jpeg-convert";
    row2.what = what + ", processor time, one core";
    row2.measured = Ms(r.cpu.MedianOf(0)) + " CPU";
    row2.compared = "convert: " + Ms(r.cpu.MedianOf(2)) + " CPU";
    row2.result = Fmt("%.2f× faster than convert", convertSpeedup);
    row2.target = "≥ 3× faster than convert";
    // Time only; the pixels are compared with djpeg's output and not with convert's.
    row2.verdict = convertSpeedup >= 3 ? Verdict::Pass : Verdict::Fail;
    row2.note = walls;
    Emit(row2);

    unlink(ours.c_str());
    unlink(djpegOut.c_str());
    unlink(convertOut.c_str());
}

// ---- writeSetting ----------------------------------------------------------

void BenchWriteSetting(const Config &cfg)
{
    // The full run writes 100 sections of 20 folders, 2000 folder lines, so each write has a file
    // of realistic bulk to carry over.
    const int themes = cfg.quick ? 5 : 100;
    const int foldersPerTheme = cfg.quick ? 4 : 20;
    const int writes = cfg.quick ? 10 : 200;
    const std::string dir = cfg.workDir + "/settings";
    mkdir(dir.c_str(), 0755);
    {
        // Windows-1252 with CR LF, as the program writes it.
        std::ofstream f(dir + "/ShuffleBackdrop.ini", std::ios::binary);
        // The literal is split after \xe9 on purpose: a hex escape takes in all hex digits that
        // follow, and the f and a of the next word are hex digits. After \xe8 comes an m, which
        // ends the escape by itself.
        f << "[General]\r\nnom=Th\xe8me 0\r\nIntervalle=10\r\nTimerNumber=600000\r\nTimerActivate=1\r\n"
             "WinStartupActivate=0\r\nAutoClose=0\r\nOptionAffich=1\r\nAntiRepetitionActivate=1\r\n"
             "NbSecondeDefile=2\r\nPPDefaut=/home/lea/Images/d\xe9"
             "faut.jpg\r\n";
        for (int t = 0; t < themes; ++t) {
            f << "[Th\xe8me " << t << "]\r\n";
            for (int d = 0; d < foldersPerTheme; ++d)
                f << "Rep" << d << "=/home/lea/Images/Th\xe8me " << t << "/Dossier " << d << "\r\n";
        }
    }
    // Declared outside the block so that it outlives it. The block ends before RemoveTree, which
    // takes the process out of the directory before that is deleted.
    Row row;
    {
        InDir in(dir);
        struct stat st {
        };
        stat("ShuffleBackdrop.ini", &st);
        const long size = long(st.st_size);

        // A crash-safe write makes a new file and renames it over the old one:
        // the inode changes every time.
        int replaced = 0;
        std::vector<double> times;
        // Compared with the write just before, not with the first one. The new file is made while
        // the old one still exists, so the two numbers differ even if the file system reuses
        // numbers later.
        ino_t inode = st.st_ino;
        const double cpu0 = CpuSeconds();
        for (int i = 0; i < writes; ++i) {
            // Alternates between 10 and 11, so each write changes what the one before it stored.
            const QString value = QString::number(10 + i % 2);
            const double t0 = Now();
            writeSetting(SettingsFileName, GeneralSection, QStringLiteral("Intervalle"), value);
            // Taken before the stat call, so the check on the inode is not part of the measured
            // time.
            times.push_back(Now() - t0);
            stat("ShuffleBackdrop.ini", &st);
            if (st.st_ino != inode)
                ++replaced;
            inode = st.st_ino;
        }
        // Covers the whole loop, checks included, and is divided by the number of writes. Against
        // the wall time it shows how much of a write is waiting.
        const double cpuPerWrite = (CpuSeconds() - cpu0) / writes;
        // Both write counts are even, so the last value is 11. The file started with 10, so
        // reading 11 back shows that a write arrived. The empty default stands for a missing key
        // and does not match.
        const bool stored = readSetting(SettingsFileName, GeneralSection, QStringLiteral("Intervalle"), QString())
            == QString::number(10 + (writes - 1) % 2);

        row.id = "write-setting";
        row.what = Fmt("writeSetting, %d themes × %d folders (%.0f kB file)", themes, foldersPerTheme, size / 1024.0);
        row.measured = Fmt("median %s, fastest %s", Ms(Median(times)).c_str(), Ms(Min(times)).c_str());
        row.compared = "—";
        row.result = Ms(Median(times)) + " per write";
        row.target = "report; each write crash-safe";
        row.note = Fmt("%d of %d writes replaced the file by rename; CPU %.1f ms per write, the rest waits for "
                       "the disk (flush before the rename)",
                       replaced, writes, cpuPerWrite * 1000);
        // No time limit applies, so the best outcome is Report and not Pass. One write that did
        // not replace the file, or a lost last value, makes it a Fail.
        row.verdict = (replaced == writes && stored) ? Verdict::Report : Verdict::Fail;
        if (!stored)
            row.note += "; the last value was not read back";
    }
    Emit(row);
    RemoveTree(dir);
}

} // namespace bench
