// SPDX-License-Identifier: GPL-3.0-or-later
// One libFuzzer target; SB_FUZZ_CHECK names the check it runs.

#include "harness.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
QString scratchPath;
QString startPath;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // libFuzzer may end with _Exit, which skips any clean-up of ours:
    // scripts/fuzz.sh hands over a folder it removes itself.
    const QString given = qEnvironmentVariable("SB_FUZZ_SCRATCH");
    if (!given.isEmpty()) {
        scratchPath = QDir(given).absolutePath();
    } else {
        // Every input is written to a file: keep those in memory when possible.
        const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                                : QDir::tempPath();
        static QTemporaryDir scratch(base + QStringLiteral("/sb-fuzz-XXXXXX"));
        scratchPath = scratch.isValid() ? scratch.path() : QString();
    }
    if (scratchPath.isEmpty() || !QDir().mkpath(scratchPath)) {
        std::fprintf(stderr, "no scratch folder (SB_FUZZ_SCRATCH=%s)\n", qPrintable(given));
        std::abort();
    }
    startPath = QDir::currentPath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The code under test names its files relatively; libFuzzer's corpus
    // and crash files are relative to where it was started.
    if (!QDir::setCurrent(scratchPath))
        std::abort();
    // After libFuzzer has set its own signal handlers, which would take a
    // write past the cap for a failure.
    static const bool limited = (LimitWrittenFileSize(), LimitPicturePixels(), true);
    Q_UNUSED(limited);
    const QString problem = SB_FUZZ_CHECK(data, size);
    QDir::setCurrent(startPath);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "property violated: %s\n", problem.toUtf8().constData());
        std::abort();
    }
    return 0;
}
