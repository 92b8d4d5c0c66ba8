// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small toolkit shared by the benchmark programs: clocks, side-by-side
// rounds, child processes with their resource use, a private X server, and
// the result rows every benchmark prints.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace bench {

double Now();        // seconds, steady clock
double CpuSeconds(); // this process, user + system

double Median(std::vector<double> v);
double Min(const std::vector<double> &v);

// Times of several contenders measured in rotating order, round by round.
// A ratio is the median of the per-round ratios: both sides of one round
// see the same machine load, which drifts on a shared machine.
struct Rounds {
    std::vector<std::vector<double>> times; // [contender][round], seconds
    double MedianOf(size_t i) const { return Median(times.at(i)); }
    double RatioOf(size_t i, size_t j) const;
};
Rounds RunRounds(int rounds, const std::vector<std::function<double()>> &contenders);

// ---- Contenders on one core ------------------------------------------------
// What one run of a contender used.
struct RunCost {
    double cpu = 0;    // seconds, user + system
    double wall = 0;   // seconds
    long maxRssKb = 0; // peak resident set; 0 when not measured
    bool ok = true;    // false: the run failed (a child's exit code)
};
struct OneCoreRounds {
    Rounds cpu;                            // processor time
    std::vector<std::vector<double>> wall; // [contender][round], seconds
    std::vector<long> maxRssKb;            // [contender], the highest of every run
    bool failed = false;                   // some run, warm-up included, failed
};
// Every contender once to warm up, then RunRounds on their processor time,
// with this process and its children pinned to the core it is on: a
// decoder that uses every free core would otherwise get faster as the
// machine gets quieter, and processor time on one core changes little with
// other work on the machine. The previous affinity is put back.
OneCoreRounds RunRoundsOnOneCore(int rounds, const std::vector<std::function<RunCost()>> &contenders);
// A contender that runs argv as a child process.
std::function<RunCost()> ChildContender(std::vector<std::string> argv);
// A contender that calls work in this process (every thread's processor
// time counts, its waited-for children's not).
std::function<RunCost()> CallContender(std::function<void()> work);

// ---- Child processes ---------------------------------------------------
struct ProcessResult {
    int exitCode = -1; // -1: did not start or was killed
    double wall = 0;   // seconds from spawn to exit
    double cpu = 0;    // child's user + system seconds
    long maxRssKb = 0; // child's peak resident set
    std::string out;   // stdout, when captured
};
struct ProcessOptions {
    std::vector<std::string> env; // "NAME=value" added to (or replacing) ours
    std::string workDir;          // empty: ours
    bool captureOut = false;      // else stdout goes to /dev/null
    bool quietErr = true;         // stderr to /dev/null
};
ProcessResult RunProcess(const std::vector<std::string> &argv, const ProcessOptions &opt = {});

// A child kept running while the caller watches it.
struct Child {
    int pid = -1;
    double started = 0;
};
Child StartProcess(const std::vector<std::string> &argv, const ProcessOptions &opt = {});
// SIGTERM, then SIGKILL after a grace period; reaps. Returns the rusage-based
// peak RSS in kB (0 if unknown).
long StopProcess(Child &c);
// Current and peak resident set of a live process, in kB, from /proc.
bool ReadRss(int pid, long *currentKb, long *peakKb);
// User + system CPU seconds of a live process, from /proc.
double ProcessCpuSeconds(int pid);
// User + system CPU seconds of this process, its waited-for children left out
// (every thread: the work a call hands to a pool counts too).
double SelfCpuSeconds();

bool HaveProgram(const std::string &name);        // found on PATH (or an absolute path that runs)
std::string FindProgram(const std::string &name); // full path or ""

// ---- A private X server ------------------------------------------------
class Xvfb
{
public:
    Xvfb() = default;
    ~Xvfb();
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;
    // Starts "Xvfb -displayfd" with -noreset; false when it cannot.
    bool Start(int width, int height);
    std::string Display() const { return m_display; } // ":N"
    void Stop();

private:
    int m_pid = -1;
    std::string m_display;
};

// ---- Files -------------------------------------------------------------
std::string MakeTempDir(const std::string &tag);
void RemoveTree(const std::string &path);
void WriteEmptyFile(const std::string &path);
std::string ExecutableDir();
// `count` empty files named like camera pictures in `dir` (created); unless
// imagesOnly, about one in twelve is not a *.jpg or *.bmp. Returns the
// number of images.
int MakeImageFolder(const std::string &dir, int count, unsigned seed, bool imagesOnly);

// ---- Results -----------------------------------------------------------
enum class Verdict { Pass, Fail, Report, NotMeasured };
const char *VerdictText(Verdict v);

struct Row {
    std::string id;       // short key, e.g. "scan-one"
    std::string what;     // what was measured
    std::string measured; // the program's figure
    std::string compared; // the other side's figure, or "—"
    std::string result;   // the ratio or the figure judged
    std::string target;
    Verdict verdict = Verdict::Report;
    std::string note; // one line: why, when not a pass
    std::string load; // 1-minute load average when emitted (set by Emit)
};

// Prints the row as one machine-readable line ("ROW\t...") and a verdict
// line for people.
void Emit(const Row &row);
// Every row this process emitted, in order.
const std::vector<Row> &EmittedRows();
// Parses lines written by Emit; others are ignored.
std::vector<Row> ParseRows(const std::string &text);

std::string Fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Ms(double seconds); // "12.3 ms"
std::string Ratio(double r);    // "1.07×"

// "Mon 2026-01-05 14:03 UTC", machine and toolchain lines (markdown list).
std::string DateLine();
std::vector<std::string> MachineDescription();

} // namespace bench
