// SPDX-License-Identifier: GPL-3.0-or-later
// sb_make_corpus DIR: writes DIR/<check>/<seed> for every check.

#include "seeds.h"

#include <QDir>
#include <QFile>

#include <cstdio>

// Turns the seeds that SeedsFor returns into files, one folder per check. A wrong argument count
// exits with 2; the first folder or file that cannot be made exits with 1, and what was written
// before it stays.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const char *check : {"settings", "jpeg", "theme", "png", "webp", "heif", "jxl"}) {
        const QString name = QString::fromLatin1(check);
        if (!root.mkpath(name))
            return 1;
        for (const Seed &seed : SeedsFor(name)) {
            QFile f(root.filePath(name + u'/' + seed.name));
            // A short write counts as a failure too.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(seed.bytes) != seed.bytes.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
                return 1;
            }
        }
    }
    return 0;
}
