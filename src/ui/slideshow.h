// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The slideshow through the image list, the wait it runs events in, and the
// program's request to end, which a running slideshow holds back.

#include <QtGlobal>

#include <functional>

class ModelListBox;

// Returns once more than ms milliseconds have passed on a 32-bit millisecond
// clock (wrap-around safe), running every pending and arriving event
// meanwhile. Sleeps between events. A negative ms returns after one pass.
void waitMilliseconds(qint32 ms);

// What a slideshow steps through and how it shows each step.
struct SlideshowSteps {
    // The lines stepped through; each is selected without a selection signal.
    ModelListBox *list = nullptr;
    // Shows the selected line's picture.
    std::function<void()> showSelected;
    // The current theme's images now: the slideshow ends at the last one.
    std::function<int()> imageCount;
    // The wait after each picture, in seconds, read again at every step.
    std::function<int()> waitSeconds;
};

// The slideshows of one window, the user's request to stop them, and the
// program's request to end, which a running slideshow holds back.
class Slideshow
{
public:
    // Selects and shows each line after the row `selected` (-1: from the
    // first), waiting after each, until the last image, a row outside the
    // list, or stop() called during a wait. Slideshows nest inside each
    // other's waits (and share the request to stop); a request to end the
    // program made meanwhile is carried out when the outermost one returns.
    void run(int selected, const SlideshowSteps &steps);
    // Ends a running slideshow after its current wait.
    void stop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }

    // Closing the main window asks the program to end. While a slideshow
    // runs the end waits until it returns; the entry does not run the event
    // loop at all when start-up already asked.
    void requestTerminate();
    bool terminateRequested() const { return m_terminateRequested; }

private:
    bool m_stopRequested = false;
    bool m_terminateRequested = false;
    int m_depth = 0; // slideshows running, nested in each other's waits
};

// How the event loop is told to end. Tests replace it.
extern std::function<void()> QuitEventLoop;
