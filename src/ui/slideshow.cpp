// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/slideshow.h"

#include "ui/controls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

std::function<void()> QuitEventLoop = [] { QCoreApplication::exit(0); };

namespace {

// A 32-bit millisecond counter that wraps like the system tick count.
quint32 tickCount()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint32(clock.elapsed());
}

} // namespace

void waitMilliseconds(qint32 ms)
{
    const quint32 start = tickCount();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const quint32 elapsed = tickCount() - start;
        if (qint64(elapsed) > qint64(ms))
            return;
        // Sleep in a nested loop until an event or the deadline: every event
        // still runs here, but no processor is kept busy.
        const qint64 remaining = qint64(ms) - qint64(elapsed) + 1;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(int(std::min<qint64>(remaining, std::numeric_limits<int>::max())));
        if (loop.exec() < 0) {
            // The application is leaving its loops: exec returns at once, so
            // pace the wait by sleeping instead of spinning.
            QThread::msleep(ulong(std::min<qint64>(remaining, 20)));
        }
    }
}

void Slideshow::run(int selected, const SlideshowSteps &steps)
{
    // Slideshows nest inside each other's waits; a quit asked for meanwhile
    // is carried out when the outermost one returns.
    struct Depth {
        Slideshow &slideshow;
        explicit Depth(Slideshow &s)
            : slideshow(s)
        {
            ++slideshow.m_depth;
        }
        ~Depth()
        {
            if (--slideshow.m_depth == 0 && slideshow.m_terminateRequested)
                QuitEventLoop();
        }
    } depth(*this);

    int position = selected;
    do {
        m_stopRequested = false;
        ++position;
        if (position < 0 || position >= steps.list->count())
            return; // nothing after the selected line
        {
            const QSignalBlocker blocker(steps.list);
            steps.list->setCurrentRow(position);
        }
        steps.showSelected();
        const int seconds = steps.waitSeconds();
        waitMilliseconds(qint32(quint32(seconds) * 1000u));
    } while (position < steps.imageCount() - 1 && !m_stopRequested);
}

void Slideshow::requestTerminate()
{
    m_terminateRequested = true;
    // A slideshow ends first; its outermost level finishes the request.
    if (m_depth == 0)
        QuitEventLoop();
}
