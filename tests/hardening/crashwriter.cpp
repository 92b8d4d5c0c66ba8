// SPDX-License-Identifier: GPL-3.0-or-later
// sb_crashwriter TARGET FOLDER STEP [COUNT]: from FOLDER, takes steps
// STEP+1, STEP+2, ... of TARGET for ever, after printing "pret", and a dot
// after each. The crash-safety test kills it with SIGKILL at random
// moments. With COUNT it takes that many steps and prints how long the
// first took and the mean ("premier=US moyenne=US"), so the test can aim
// its kills.

#include "crashstate.h"

#include "platform/platform.h"
#include "settings/apperror.h"

#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    crash::Target target;
    if ((argc != 4 && argc != 5) || !crash::targetFromName(QString::fromLocal8Bit(argv[1]), &target)
        || !QDir::setCurrent(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "usage: %s settings|bitmap|hive|autostart|naive-settings FOLDER STEP [COUNT]\n", argv[0]);
        return 2;
    }
    int step = QByteArray(argv[3]).toInt();
    const int count = argc == 5 ? QByteArray(argv[4]).toInt() : 0;
    std::fputs("pret\n", stdout);
    std::fflush(stdout);
    try {
        if (count > 0) {
            QElapsedTimer timer;
            timer.start();
            crash::takeStep(target, ++step);
            const qint64 first = timer.nsecsElapsed() / 1000;
            for (int i = 1; i < count; ++i)
                crash::takeStep(target, ++step);
            std::printf("premier=%lld moyenne=%lld\n", static_cast<long long>(first),
                        static_cast<long long>(timer.nsecsElapsed() / 1000 / count));
            return 0;
        }
        for (;;) {
            crash::takeStep(target, ++step);
            // Tells the test that a write was finished before the kill.
            std::fputc('.', stdout);
            std::fflush(stdout);
        }
    } catch (const AppError &e) {
        std::fprintf(stderr, "step %d: %s\n", step, qPrintable(e.message()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "step %d: %s\n", step, e.what());
    }
    return 1;
}
