// SPDX-License-Identifier: GPL-3.0-or-later
#include "benchkit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

// Times competing pieces of work, runs child programs while recording what they cost, and turns
// the figures into result rows that people and programs can read. RunRounds is the core: it calls
// each contender once per round, and RunRoundsOnOneCore wraps it with a pinned core, a warm-up and
// peak memory. Contenders come from ChildContender, which goes through RunProcess and spawn, or
// from CallContender, which runs in this process. Emit prints a row and keeps it in g_rows for the
// life of the process, and ParseRows reads the printed form back, so the two must agree on columns
// and words. Little is thrown: most failures come back as -1, an empty string or a zero, and
// callers have to check for them.
extern char **environ;

namespace bench {

double Now()
{
    // The steady clock does not jump when the system time is set. Only differences between two
    // calls mean anything, not the value itself.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds()
{
    // Adds up the processor time of all threads of this process. Time spent asleep or waiting for
    // the disk is not in it.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Takes its own copy because it sorts: callers keep their times in round order, which RatioOf
// depends on. An even count averages the two middle values, so {9, 1, 4, 2} gives (2 + 4) / 2 = 3.
// An empty input gives 0.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Min(const std::vector<double> &v)
{
    // min_element on an empty vector returns end(), which must not be dereferenced, so no samples
    // gives 0 as in Median.
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// Divides round by round first and takes the median afterwards. With a = {2, 3, 10} and b = {1, 2,
// 4} the ratios are 2, 1.5 and 2.5, so the result is 2, while dividing the two medians would give
// 3 / 2 = 1.5. An index that names no contender throws from at().
double Rounds::RatioOf(size_t i, size_t j) const
{
    std::vector<double> r;
    const auto &a = times.at(i);
    const auto &b = times.at(j);
    // Index k must be the same round on both sides. Rounds whose divisor is zero are skipped
    // instead of yielding infinity, and if none is left the ratio is 0.
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        if (b[k] > 0)
            r.push_back(a[k] / b[k]);
    return Median(r);
}

// Each contender returns its own time, so what counts as time is up to the caller: wall seconds,
// processor seconds or seconds per call. Calls are strictly one after another.
Rounds RunRounds(int rounds, const std::vector<std::function<double()>> &contenders)
{
    Rounds r;
    const size_t n = contenders.size();
    r.times.resize(n);
    for (int round = 0; round < rounds; ++round) {
        // Rotate who goes first so that none always inherits another's
        // cache state or clock ramp.
        for (size_t k = 0; k < n; ++k) {
            // With three contenders, round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs
            // 2, 0, 1. Results are filed under i, not k, so times[i][round] stays aligned between
            // contenders. With no contenders the loop body, and so the modulo, is not reached.
            const size_t i = (size_t(round) + k) % n;
            r.times[i].push_back(contenders[i]());
        }
    }
    return r;
}

// ---- Contenders on one core ------------------------------------------------

OneCoreRounds RunRoundsOnOneCore(int rounds, const std::vector<std::function<RunCost()>> &contenders)
{
    // sched_getcpu gives -1 when it cannot tell, and core 0 is used then.
    const int core = sched_getcpu() >= 0 ? sched_getcpu() : 0;
    cpu_set_t previousMask;
    CPU_ZERO(&previousMask);
    // Must be read before the pinning below, since it is what the end of the function restores.
    sched_getaffinity(0, sizeof previousMask, &previousMask);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    sched_setaffinity(0, sizeof one, &one); // children inherit it

    OneCoreRounds r;
    const size_t n = contenders.size();
    r.wall.resize(n);
    r.maxRssKb.resize(n, 0);
    // Shared by the warm-up and the timed rounds: failure is sticky and the peak is a maximum over
    // both. Times are left to the caller, so the warm-up's are dropped.
    const auto run = [&](size_t i) {
        const RunCost cost = contenders[i]();
        r.failed = r.failed || !cost.ok;
        r.maxRssKb[i] = std::max(r.maxRssKb[i], cost.maxRssKb);
        return cost;
    };
    for (size_t i = 0; i < n; ++i)
        run(i);
    std::vector<std::function<double()>> timed;
    for (size_t i = 0; i < n; ++i) {
        // i is captured by value because each closure needs its own index after the loop has moved
        // on. The rest is captured by reference, which holds because RunRounds finishes before
        // this function returns.
        timed.push_back([&, i] {
            const RunCost cost = run(i);
            // Pushed in the same call that returns the processor time, so wall[i][k] and
            // cpu.times[i][k] describe the same run.
            r.wall[i].push_back(cost.wall);
            return cost.cpu;
        });
    }
    r.cpu = RunRounds(rounds, timed);
    sched_setaffinity(0, sizeof previousMask, &previousMask);
    return r;
}

std::function<RunCost()> ChildContender(std::vector<std::string> argv)
{
    // Through sb_bench_peak, so that the peak is the command's own.
    const std::string peak = ExecutableDir() + "/sb_bench_peak";
    // Checked when the contender is built, so a missing helper throws here and does not show up
    // later as a series of failed runs.
    if (access(peak.c_str(), X_OK) != 0)
        throw std::runtime_error("sb_bench_peak was not built beside sb_bench");
    // mkstemp overwrites the X's in place, so this has to be a writable array. Only the name is
    // needed afterwards; the descriptor is closed at once.
    char name[] = "/tmp/sb-bench-peak.XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("no temporary file for the peak memory");
    close(fd);
    // The command becomes the helper, then the file for the peak, then the original program with
    // its arguments.
    argv.insert(argv.begin(), {peak, name});
    // Removed with the last copy of the contender.
    const std::shared_ptr<const std::string> file(new std::string(name), [](const std::string *f) {
        unlink(f->c_str());
        delete f;
    });
    // std::function copies its target, so copies of the contender share one temporary file through
    // the shared_ptr. They must therefore not run at the same time.
    return [argv = std::move(argv), file] {
        const ProcessResult p = RunProcess(argv);
        // Stays 0 when the file cannot be opened or holds no number, and the run then counts as
        // failed even if the exit code was 0.
        long peakKb = 0;
        if (FILE *in = std::fopen(file->c_str(), "r")) {
            if (std::fscanf(in, "%ld", &peakKb) != 1)
                peakKb = 0;
            std::fclose(in);
        }
        // The wrapper's own time is in its child's: a fork and a wait.
        return RunCost{p.cpu, p.wall, peakKb, p.exitCode == 0 && peakKb > 0};
    };
}

std::function<RunCost()> CallContender(std::function<void()> work)
{
    // The wall clock is read first and last, so the processor time is measured inside the wall
    // interval. The peak is left at 0, meaning not measured, and a run that returns counts as
    // successful; an exception from work passes through to the caller.
    return [work = std::move(work)] {
        const double t0 = Now(), c0 = SelfCpuSeconds();
        work();
        const double cpu = SelfCpuSeconds() - c0;
        return RunCost{cpu, Now() - t0, 0, true};
    };
}

// ---- Child processes ---------------------------------------------------

namespace {

// Builds the child's environment from ours plus the extra entries, keeping first-seen order. With
// A=1 and B=2 in ours and extra {"B=3", "A", "C=4"}, the result is B=3, C=4.
std::vector<std::string> mergedEnvironment(const std::vector<std::string> &extra)
{
    std::map<std::string, std::string> vars;
    std::vector<std::string> order;
    for (char **e = environ; *e; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        const std::string k = kv.substr(0, eq);
        if (!vars.count(k))
            order.push_back(k);
        vars[k] = kv;
    }
    for (const std::string &kv : extra) {
        // Without a '=' eq is npos, and substr(0, npos) is the whole string, so the name to remove
        // is found by the same line.
        const auto eq = kv.find('=');
        const std::string k = kv.substr(0, eq);
        if (!vars.count(k))
            order.push_back(k);
        if (eq == std::string::npos)
            vars.erase(k); // "NAME" alone removes it
        else
            vars[k] = kv;
    }
    std::vector<std::string> out;
    // Removed names are still in order but no longer in vars, so they are skipped here.
    for (const std::string &k : order)
        if (vars.count(k))
            out.push_back(vars[k]);
    return out;
}

// Starts argv and returns its pid, or -1 with nothing left open. On success *outPipe receives the
// read end of the pipe, which the caller must close, or -1 if there is no pipe. The file actions
// run in the child in the order they are added.
int spawn(const std::vector<std::string> &argv, const ProcessOptions &opt, int *outPipe)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // O_CLOEXEC keeps both original ends out of the child; the copy dup2 makes on descriptor 1
    // does not carry the flag and survives the exec. If no pipe can be made, stdout goes to
    // /dev/null and the program still runs.
    if (opt.captureOut && pipe2(pipeFds, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    }
    if (opt.quietErr)
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // Changes directory in the child only; this process stays where it is.
    if (!opt.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&fa, opt.workDir.c_str());

    // These pointers borrow the characters of argv, which has to stay alive and unchanged until
    // posix_spawnp returns. The list must end in a null pointer.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // Kept in a named vector because env below only points into its strings.
    const std::vector<std::string> envStrings = mergedEnvironment(opt.env);
    std::vector<char *> env;
    for (const std::string &e : envStrings)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);

    pid_t pid = -1;
    // Failure is reported through the returned error number, not through errno.
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    // Our copy of the write end has to go: while it is open, RunProcess would never read end of
    // file.
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
    if (rc != 0) {
        if (pipeFds[0] >= 0)
            close(pipeFds[0]);
        return -1;
    }
    if (outPipe)
        *outPipe = pipeFds[0];
    else if (pipeFds[0] >= 0)
        close(pipeFds[0]);
    return pid;
}

} // namespace

// Runs a program to its end and reports its cost. A program that could not be started returns the
// defaults, with exit code -1 and zero times.
ProcessResult RunProcess(const std::vector<std::string> &argv, const ProcessOptions &opt)
{
    ProcessResult r;
    int outFd = -1;
    const double t0 = Now();
    const int pid = spawn(argv, opt, opt.captureOut ? &outFd : nullptr);
    if (pid < 0)
        return r;
    // The output is drained before waiting. The other way round, a child that fills the pipe would
    // block on its write while we wait for its exit.
    if (outFd >= 0) {
        char buf[65536];
        for (;;) {
            // A read broken off by a signal is tried again; end of file or another error ends the
            // loop.
            const ssize_t n = read(outFd, buf, sizeof buf);
            if (n > 0)
                r.out.append(buf, size_t(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        close(outFd);
    }
    int status = 0;
    rusage ru{};
    // wait4 reaps the child and returns the resource use of that child, where getrusage would give
    // a total over all children so far.
    while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {}
    r.wall = Now() - t0;
    // Seconds and microseconds are summed separately, and the microseconds may pass one million: 1
    // s + 1 s and 700000 + 600000 µs give 2 + 1.3 = 3.3 s.
    r.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    r.maxRssKb = ru.ru_maxrss;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

double SelfCpuSeconds()
{
    // The same rusage arithmetic as RunProcess, so the figures of CallContender and ChildContender
    // can be compared.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

Child StartProcess(const std::vector<std::string> &argv, const ProcessOptions &opt)
{
    Child c;
    ProcessOptions o = opt;
    // Capture is forced off because nobody would read the pipe while the child keeps running.
    o.captureOut = false;
    c.started = Now();
    // -1 when the start fails; StopProcess accepts such a Child and returns 0.
    c.pid = spawn(argv, o, nullptr);
    return c;
}

// Polls every 10 ms for up to 3 seconds after SIGTERM, then sends SIGKILL and waits without a
// limit. If the child cannot be waited for, ru is still zero and so is the result.
long StopProcess(Child &c)
{
    if (c.pid <= 0)
        return 0;
    kill(c.pid, SIGTERM);
    int status = 0;
    rusage ru{};
    const double deadline = Now() + 3;
    for (;;) {
        // WNOHANG makes this return 0 while the child is still running, which falls through to the
        // deadline check.
        const pid_t w = wait4(c.pid, &status, WNOHANG, &ru);
        if (w == c.pid)
            break;
        if (w < 0 && errno != EINTR)
            break;
        if (Now() > deadline) {
            kill(c.pid, SIGKILL);
            wait4(c.pid, &status, 0, &ru);
            break;
        }
        usleep(10000);
    }
    // Makes a second call do nothing, so a pid the system has since given to another process is
    // not signalled.
    c.pid = -1;
    return ru.ru_maxrss;
}

// The result only tells whether VmRSS was seen. A value whose line is missing is not written, so
// callers should initialise both.
bool ReadRss(int pid, long *currentKb, long *peakKb)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        // Six characters are the length of the label; atol then skips the padding and stops before
        // the unit.
        if (line.rfind("VmRSS:", 0) == 0) {
            *currentKb = std::atol(line.c_str() + 6);
            found = true;
        } else if (line.rfind("VmHWM:", 0) == 0) {
            *peakKb = std::atol(line.c_str() + 6);
        }
    }
    return found;
}

double ProcessCpuSeconds(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which may hold spaces and parentheses.
    const auto close = all.rfind(')');
    // No ')' means the file could not be read, for instance because the process is gone.
    if (close == std::string::npos)
        return -1;
    // Skips the parenthesis and the space after it, so the first field read is number 3: the pid
    // is 1 and the name is 2.
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        else if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    // Both counts are in clock ticks. At 100 ticks a second, 250 user and 50 system ticks make 3
    // seconds.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::string FindProgram(const std::string &name)
{
    // A name with a slash is taken as a path and not searched for, as a shell does.
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char *path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        const std::string p = dir + "/" + name;
        if (access(p.c_str(), X_OK) == 0)
            return p;
    }
    return {};
}

bool HaveProgram(const std::string &name)
{
    return !FindProgram(name).empty();
}

// ---- Xvfb --------------------------------------------------------------

Xvfb::~Xvfb()
{
    Stop();
}

bool Xvfb::Start(int width, int height)
{
    if (!HaveProgram("Xvfb"))
        return false;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char *> args;
    for (auto &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    // Stored before the display number is known, so that Stop can end and reap the server if the
    // wait below fails.
    m_pid = pid;
    std::string number;
    // Polls in slices of 200 ms so that the 15 second limit is looked at even when nothing
    // arrives. One byte is read at a time up to the newline; end of file also ends the wait.
    pollfd p{fds[0], POLLIN, 0};
    const double deadline = Now() + 15;
    while (Now() < deadline) {
        if (poll(&p, 1, 200) > 0) {
            char c;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
    }
    close(fds[0]);
    if (number.empty()) {
        Stop();
        return false;
    }
    m_display = ":" + number;
    return true;
}

void Xvfb::Stop()
{
    // Waits for the exit so that no zombie stays behind. Resetting the pid makes a repeated call
    // harmless, such as the destructor's after an explicit Stop.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

// ---- Files -------------------------------------------------------------

std::string MakeTempDir(const std::string &tag)
{
    // An empty SB_BENCH_TMP counts as unset. mkdtemp writes the chosen name into its argument,
    // hence the writable, null-terminated copy. Failure gives an empty string, which RemoveTree
    // ignores.
    const char *base = std::getenv("SB_BENCH_TMP");
    std::string t = std::string(base && *base ? base : "/tmp") + "/sb-bench-" + tag + "-XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        return {};
    return buf.data();
}

// Deletes depth first, because rmdir only takes an empty directory. Errors are ignored, so
// something that cannot be deleted leaves its parents in place.
void RemoveTree(const std::string &path)
{
    if (path.empty() || path == "/")
        return;
    DIR *d = opendir(path.c_str());
    if (d) {
        while (dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            const std::string p = path + "/" + n;
            struct stat st {
            };
            // lstat does not follow links: a symbolic link to a directory is unlinked itself, and
            // what it points to is left alone.
            if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                RemoveTree(p);
            else
                unlink(p.c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

void WriteEmptyFile(const std::string &path)
{
    // O_TRUNC also empties a file that already exists. A failure is silent.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

int MakeImageFolder(const std::string &dir, int count, unsigned seed, bool imagesOnly)
{
    mkdir(dir.c_str(), 0755);
    // Mostly camera names; some with spaces and accents; extensions in
    // several letter cases, and some files a scan must skip.
    static const char *const imageExt[] = {".jpg", ".jpg", ".jpg", ".jpg", ".JPG", ".bmp", ".Jpg", ".BMP"};
    static const char *const otherExt[] = {".png", ".jpeg", ".txt", ".db", ".gif", ".jpg.part"};
    // mt19937 is fully specified by the standard and is used with plain modulo, so a seed gives
    // the same folder everywhere. The number of draws matters too: with imagesOnly the first draw
    // is skipped, so the same seed gives other names.
    std::mt19937 rng(seed);
    int images = 0;
    for (int i = 0; i < count; ++i) {
        const bool other = !imagesOnly && rng() % 12 == 0;
        const char *ext = other ? otherExt[rng() % 6] : imageExt[rng() % 8];
        char name[128];
        // A quarter of the names have spaces and accents, a quarter start with DSC and half with
        // IMG. The index i in each name keeps them distinct, so count files are really made.
        switch (rng() % 4) {
        case 0:
            std::snprintf(name, sizeof name, "Vacances \xc3\xa9t\xc3\xa9 %06d%s", i, ext);
            break;
        case 1:
            std::snprintf(name, sizeof name, "DSC%06d%s", i, ext);
            break;
        default:
            std::snprintf(name, sizeof name, "IMG_%06d%s", i, ext);
            break;
        }
        WriteEmptyFile(dir + "/" + name);
        if (!other)
            ++images;
    }
    return images;
}

std::string ExecutableDir()
{
    char buf[4096];
    // readlink adds no terminating null, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string p(buf, size_t(n));
    return p.substr(0, p.rfind('/'));
}

// ---- Results -----------------------------------------------------------

const char *VerdictText(Verdict v)
{
    // ParseRows compares with these same words, so a change here has to be made there as well.
    switch (v) {
    case Verdict::Pass:
        return "PASS";
    case Verdict::Fail:
        return "MISS";
    case Verdict::Report:
        return "REPORT";
    case Verdict::NotMeasured:
        return "NOT MEASURED";
    }
    return "?";
}

namespace {

// Tabs separate the columns of a ROW line and a newline ends it, so either inside a field would
// shift or split the row.
std::string clean(std::string s)
{
    for (char &c : s)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return s;
}

} // namespace

namespace {
std::vector<Row> g_rows;
}

const std::vector<Row> &EmittedRows()
{
    return g_rows;
}

void Emit(const Row &given)
{
    Row row = given;
    // A load that is already set is kept, for example in a row that came from ParseRows.
    if (row.load.empty()) {
        double load[1] = {0};
        getloadavg(load, 1);
        row.load = Fmt("%.2f", load[0]);
    }
    g_rows.push_back(row);
    std::printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", clean(row.id).c_str(), clean(row.what).c_str(),
                clean(row.measured).c_str(), clean(row.compared).c_str(), clean(row.result).c_str(),
                clean(row.target).c_str(), VerdictText(row.verdict), clean(row.note).c_str(), clean(row.load).c_str());
    std::printf("VERDICT %-16s %-12s %s (target %s)%s%s\n", row.id.c_str(), VerdictText(row.verdict),
                row.result.c_str(), row.target.c_str(), row.note.empty() ? "" : " — ", row.note.c_str());
    // Sends the lines out at once, even when stdout is a pipe and therefore buffered in blocks.
    std::fflush(stdout);
}

std::vector<Row> ParseRows(const std::string &text)
{
    std::vector<Row> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("ROW\t", 0) != 0)
            continue;
        std::vector<std::string> f;
        std::stringstream ss(line.substr(4));
        std::string x;
        while (std::getline(ss, x, '\t'))
            f.push_back(x);
        // getline yields nothing for an empty last column, and short lines have fewer columns.
        // Padding to nine makes the indexes below valid; further columns are dropped.
        f.resize(9);
        Row r;
        r.id = f[0];
        r.what = f[1];
        r.measured = f[2];
        r.compared = f[3];
        r.result = f[4];
        r.target = f[5];
        // A word that is not recognised becomes Report, so it counts neither as a pass nor as a
        // miss.
        r.verdict = f[6] == "PASS"   ? Verdict::Pass
            : f[6] == "MISS"         ? Verdict::Fail
            : f[6] == "NOT MEASURED" ? Verdict::NotMeasured
                                     : Verdict::Report;
        r.note = f[7];
        r.load = f[8];
        rows.push_back(r);
    }
    return rows;
}

std::string Fmt(const char *format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    // Longer text is cut to 1023 bytes plus the terminator.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

std::string Ms(double seconds)
{
    // Precision follows size: 0.0004 s prints as 0.400 ms, 0.0123 s as 12.3 ms and 0.25 s as 250
    // ms.
    const double ms = seconds * 1000;
    if (ms < 1)
        return Fmt("%.3f ms", ms);
    if (ms < 100)
        return Fmt("%.1f ms", ms);
    return Fmt("%.0f ms", ms);
}

std::string Ratio(double r)
{
    return Fmt("%.2f×", r);
}

std::string DateLine()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
    return buf;
}

std::vector<std::string> MachineDescription()
{
    std::vector<std::string> lines;
    std::string model;
    int cpus = 0;
    {
        std::ifstream in("/proc/cpuinfo");
        std::string line;
        while (std::getline(in, line)) {
            // The line repeats for each logical processor and the first is enough. The + 2 skips
            // the colon and the space after it.
            if (line.rfind("model name", 0) == 0 && model.empty())
                model = line.substr(line.find(':') + 2);
            if (line.rfind("processor", 0) == 0)
                ++cpus;
        }
    }
    long memKb = 0;
    {
        std::ifstream in("/proc/meminfo");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("MemTotal:", 0) == 0)
                memKb = std::atol(line.c_str() + 9);
    }
    std::string os;
    {
        std::ifstream in("/etc/os-release");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("PRETTY_NAME=", 0) == 0) {
                // Drops the twelve characters of the key, then the quotes around the value.
                os = line.substr(12);
                os.erase(std::remove(os.begin(), os.end(), '"'), os.end());
            }
    }
    utsname u{};
    uname(&u);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    lines.push_back(Fmt("CPU: %s, %d logical CPUs", model.c_str(), cpus));
    // MemTotal is in kB, so two divisions by 1024 give GiB: 16777216 becomes 16.0.
    lines.push_back(Fmt("Memory: %.1f GiB", double(memKb) / (1024.0 * 1024.0)));
    lines.push_back(Fmt("System: %s, kernel %s %s", os.c_str(), u.release, u.machine));
    lines.push_back(
        Fmt("Load average when the run started: %.2f %.2f %.2f (the machine is shared)", load[0], load[1], load[2]));
    lines.push_back(Fmt("Compiler: GCC %s", __VERSION__));
    return lines;
}

} // namespace bench
