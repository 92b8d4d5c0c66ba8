// SPDX-License-Identifier: GPL-3.0-or-later
// sb_bench: runs every benchmark, prints one verdict line per target, and
// writes the results table (date and machine included) as markdown.
//
//   sb_bench [--quick] [--output FILE] [--only id,id] [--program PATH]
//            [--minimal PATH] [--window-bench PATH] [--normal-priority]
//
// Benchmarks: scan, find, jpeg, write-setting, x11, window, startup, logon.
// The exit code is 1 only when a benchmark broke (not for a missed target).

#include "benchkit.h"
#include "suite.h"

#include "platform/platform.h"
#include "wallpaper/wallpaper.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the chosen benchmarks one after another in a scratch folder and turns their rows into
// console output and, on request, a Markdown table. In-process benchmarks go through guarded(),
// while the window benchmark runs as a child whose rows are parsed and emitted again here.
// writeMarkdown() reads the rows back from EmittedRows(), so it has to come after the last
// benchmark. Failures set g_broken, which becomes the exit code. With --convert, main() does a
// single conversion and returns before any of this starts.
#define SB_STR2(x) #x
// The extra level makes the preprocessor expand x before it is quoted. SB_STR2 used directly would
// print the macro's name instead of the version it holds.
#define SB_STR(x) SB_STR2(x)

using namespace bench;

namespace {

// Set when a benchmark throws or the window child fails. A missed target or an absent tool leaves
// it false, so the exit code stays 0.
bool g_broken = false;

// Gives a benchmark without figures a row of its own, so that it shows up in the results with its
// reason instead of vanishing.
void notMeasured(const std::string &id, const std::string &why)
{
    Row row;
    row.id = id;
    row.what = id;
    row.verdict = Verdict::NotMeasured;
    row.note = why;
    Emit(row);
}

// Contains an exception derived from std::exception, so one broken benchmark costs a row and the
// exit code but the later ones still run. Benchmarks may therefore throw std::runtime_error to
// give up.
void guarded(const Config &cfg, const std::string &name, void (*fn)(const Config &))
{
    if (!cfg.Wants(name))
        return;
    std::printf("== %s\n", name.c_str());
    // When stdout is a pipe it is buffered, and without the flush the heading would stay hidden
    // while the benchmark runs.
    std::fflush(stdout);
    try {
        fn(cfg);
    } catch (const std::exception &e) {
        g_broken = true;
        notMeasured(name, std::string("the benchmark failed: ") + e.what());
    }
}

// The main window runs in a process of its own (offscreen); its rows come
// back on its standard output.
void runWindowBench(const Config &cfg)
{
    if (!cfg.Wants("window"))
        return;
    std::printf("== window\n");
    std::fflush(stdout);
    std::vector<std::string> argv{cfg.windowBench, "--workdir", cfg.workDir};
    if (cfg.quick)
        argv.push_back("--quick");
    ProcessOptions opt;
    opt.captureOut = true;
    opt.quietErr = false;
    const std::string runtime = cfg.workDir + "/runtime";
    mkdir(runtime.c_str(), 0700);
    opt.env = {"QT_QPA_PLATFORM=offscreen",
               "XDG_CONFIG_HOME=" + cfg.workDir,
               "XDG_RUNTIME_DIR=" + runtime,
               "XDG_CURRENT_DESKTOP",
               "DISPLAY",
               "WAYLAND_DISPLAY"};
    // An absent or non-executable child counts as not measured, not as broken: g_broken is left
    // alone and the three ids it would have reported get placeholder rows.
    if (access(cfg.windowBench.c_str(), X_OK) != 0) {
        for (const char *id : {"theme-switch", "theme-switch-first", "slideshow-cpu"})
            notMeasured(id, "the main-window benchmark was not built");
        return;
    }
    const ProcessResult r = RunProcess(argv, opt);
    std::istringstream in(r.out);
    std::string line;
    // Echoes the child's other messages. rfind with position 0 is a starts-with test. ROW lines
    // are parsed below, and the child's VERDICT lines are dropped because its rows are emitted
    // again in this process.
    while (std::getline(in, line))
        if (line.rfind("ROW\t", 0) != 0 && line.rfind("VERDICT ", 0) != 0)
            std::printf("%s\n", line.c_str());
    std::vector<Row> rows = ParseRows(r.out);
    for (const Row &row : rows)
        Emit(row);
    // A clean exit without a single row is a failure too. Rows that arrived before a bad exit are
    // kept, and the "window" row is added after them.
    if (r.exitCode != 0 || rows.empty()) {
        g_broken = true;
        notMeasured("window", Fmt("the main-window benchmark ended with code %d", r.exitCode));
    }
}

// A bare | would end the table cell early, so "a|b" is written as "a\|b". Empty text becomes a
// dash, which keeps the column visibly filled.
std::string cell(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '|')
            out += "\\|";
        else
            out += c;
    }
    return out.empty() ? "—" : out;
}

// Doubles as a flag while the arguments are read: --normal-priority empties it, and main() then
// fills in the final wording before anything prints it. If setpriority() fails, this initial text
// stands.
std::string g_priority = "normal priority";

void writeMarkdown(const std::string &path, const Config &cfg, const std::string &date,
                   const std::vector<std::string> &machine)
{
    std::ofstream f(path);
    f << "# Benchmark results\n\n";
    f << "Written by `sb_bench` (`bash scripts/bench.sh`) on " << date << ".";
    if (cfg.quick)
        f << " Short smoke run with tiny inputs: the figures mean nothing.";
    f << "\nEvery ratio compares contenders timed in alternating order within one run (median of "
         "the per-round ratios), because absolute times drift on a shared machine. Load is the "
         "1-minute load average when the row was measured (2 CPUs): absolute times above it are "
         "inflated by other work on the machine.\n\n";
    f << "## Machine\n\n";
    for (const std::string &m : machine)
        f << "- " << m << "\n";
    f << "- Qt " << qVersion() << ", libjpeg-turbo " << SB_STR(LIBJPEG_TURBO_VERSION) << ", Release build\n";
    f << "- Benchmarks and every program they compare with ran at " << g_priority << "\n\n";
    f << "## Results\n\n";
    f << "| Id | What | Program | Compared with | Result | Target | Verdict | Load |\n";
    f << "|---|---|---|---|---|---|---|---|\n";
    for (const Row &r : EmittedRows())
        f << "| " << cell(r.id) << " | " << cell(r.what) << " | " << cell(r.measured) << " | " << cell(r.compared)
          << " | " << cell(r.result) << " | " << cell(r.target) << " | **" << VerdictText(r.verdict) << "** | "
          << cell(r.load) << " |\n";
    f << "\n## Verdicts\n\n";
    // The notes are left out of the table above, where long text would stretch the columns, and
    // are given here one line per row.
    for (const Row &r : EmittedRows()) {
        f << "- `" << r.id << "` **" << VerdictText(r.verdict) << "**: " << (r.result.empty() ? "—" : r.result);
        if (!r.target.empty())
            f << " (target " << r.target << ")";
        if (!r.note.empty())
            f << "; " << r.note;
        f << "\n";
    }
    // SB_BENCH_NOTES is a path supplied by the build. If the file cannot be opened, the results
    // simply end after the verdicts.
    std::ifstream notes(SB_BENCH_NOTES);
    if (notes)
        f << "\n" << notes.rdbuf();
}

// Empty parts are skipped and duplicates merge in the set, so "scan,,x11,scan" gives scan and x11.
std::set<std::string> splitIds(const char *s)
{
    std::set<std::string> out;
    std::stringstream ss(s);
    std::string x;
    while (std::getline(ss, x, ','))
        if (!x.empty())
            out.insert(x);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // As in the program: a replaced bitmap is freed off the converting thread.
    platform::FileReleases fileReleases;
    Config cfg;
    const std::string here = ExecutableDir();
    // Defaults relative to the executable's folder, so the bench can be started from another
    // directory. The options below may replace them.
    cfg.program = here + "/../ShuffleBackdrop";
    cfg.minimal = here + "/sb_bench_minimal";
    cfg.windowBench = here + "/sb_bench_window";
    std::string output;
    // One conversion in a process of its own, for the pictures benchmark
    // to measure as it measures the decoders it compares with.
    if (argc == 4 && std::string(argv[1]) == "--convert") {
        // The exit status is the whole answer to the parent process: 0 for a written bitmap, 1 for
        // a failed conversion. Printing the benchmark banner or creating a scratch folder here
        // would add to the time being measured.
        try {
            convertPictureToBitmap(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        } catch (const std::exception &) {
            return 1;
        }
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last matches none of its branches and falls
        // through to the usage text. "--quick --output" therefore ends with code 2 before any
        // benchmark starts.
        const bool hasValue = i + 1 < argc;
        if (a == "--quick")
            cfg.quick = true;
        else if (a == "--output" && hasValue)
            output = argv[++i];
        else if (a == "--only" && hasValue)
            cfg.only = splitIds(argv[++i]);
        else if (a == "--program" && hasValue)
            cfg.program = argv[++i];
        else if (a == "--minimal" && hasValue)
            cfg.minimal = argv[++i];
        else if (a == "--window-bench" && hasValue)
            cfg.windowBench = argv[++i];
        else if (a == "--normal-priority")
            g_priority.clear();
        else {
            std::fprintf(stderr,
                         "usage: sb_bench [--quick] [--output FILE] [--only scan,find,jpeg,pictures,write-setting,x11,"
                         "window,startup,logon] [--program PATH] [--minimal PATH] [--window-bench PATH] "
                         "[--normal-priority]\n");
            return 2;
        }
    }

    // On a shared machine other work distorts every time; a higher priority,
    // inherited by every contender alike (X server included), keeps most of
    // it away. Needs root; otherwise the run goes on at normal priority.
    if (g_priority.empty())
        g_priority = "normal priority (asked for)";
    else if (setpriority(PRIO_PROCESS, 0, -10) == 0)
        g_priority = "nice -10 (raised priority, the same for all of them)";

    // The benchmarks and the window child put their files under this folder, so it must exist
    // before the first of them runs.
    cfg.workDir = MakeTempDir("run");
    if (cfg.workDir.empty()) {
        std::fprintf(stderr, "sb_bench: cannot create a scratch folder\n");
        return 1;
    }
    // Taken before the benchmarks, so the table carries the time the run started, not the time it
    // was written.
    const std::string date = DateLine();
    const std::vector<std::string> machine = MachineDescription();
    std::printf("ShuffleBackdrop benchmarks, %s%s\n", date.c_str(), cfg.quick ? " (quick)" : "");
    for (const std::string &m : machine)
        std::printf("  %s\n", m.c_str());
    std::printf("  Qt %s, libjpeg-turbo %s, %s\n", qVersion(), SB_STR(LIBJPEG_TURBO_VERSION), g_priority.c_str());
    std::fflush(stdout);

    guarded(cfg, "scan", BenchScan);
    guarded(cfg, "find", BenchFind);
    guarded(cfg, "jpeg", BenchJpeg);
    guarded(cfg, "pictures", BenchPictures);
    guarded(cfg, "write-setting", BenchWriteSetting);
    guarded(cfg, "x11", BenchX11);
    runWindowBench(cfg);
    guarded(cfg, "startup", BenchStartup);
    guarded(cfg, "logon", BenchLogon);

    // The table is built from rows held in memory, so the scratch files can go first.
    RemoveTree(cfg.workDir);
    if (!output.empty()) {
        writeMarkdown(output, cfg, date, machine);
        std::printf("Results written to %s\n", output.c_str());
    }
    return g_broken ? 1 : 0;
}
