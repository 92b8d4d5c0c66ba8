// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <set>
#include <string>

namespace bench {

struct Config {
    bool quick = false;         // tiny sizes: checks that everything runs
    std::string workDir;        // scratch space for generated files
    std::string program;        // the ShuffleBackdrop executable
    std::string minimal;        // the minimal Qt Widgets program
    std::string windowBench;    // the in-process main-window benchmark
    std::set<std::string> only; // empty: all
    bool Wants(const std::string &name) const { return only.empty() || only.count(name); }
};

// Each prints its rows with Emit().
void BenchScan(const Config &cfg);
void BenchFind(const Config &cfg);
void BenchJpeg(const Config &cfg);
void BenchPictures(const Config &cfg);
void BenchWriteSetting(const Config &cfg);
void BenchX11(const Config &cfg);
void BenchStartup(const Config &cfg);
void BenchLogon(const Config &cfg);

} // namespace bench
