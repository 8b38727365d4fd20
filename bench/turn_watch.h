#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <utility>

// The longest time the window's thread went without turning, from a timer asking to tick every
// millisecond: as the clock on the wall saw it (on a busy machine this counts the time the thread
// waited for a processor too), and as CPU time the thread spent between two ticks (the turn's own
// work). Each take gives the longest since the last take, in milliseconds.
class TurnWatch : public QObject {
public:
    TurnWatch()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        connect(&_timer, &QTimer::timeout, this, [this] { tick(); });
        _clock.start();
        _timer.start();
    }
    double takeLongest()
    {
        tick();
        return std::exchange(_longest, 0.0);
    }
    double takeLongestCpu()
    {
        tick();
        return std::exchange(_longestCpu, 0.0);
    }
    // Both at once: the wall clock's and the CPU's.
    std::pair<double, double> takeLongestWallAndCpu()
    {
        tick();
        return {std::exchange(_longest, 0.0), std::exchange(_longestCpu, 0.0)};
    }

private:
    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    void tick()
    {
        const double now = _clock.nsecsElapsed() / 1e6;
        _longest = std::max(_longest, now - _last);
        _last = now;
        const double cpu = threadCpuMs();
        _longestCpu = std::max(_longestCpu, cpu - _lastCpu);
        _lastCpu = cpu;
    }
    QTimer _timer;
    QElapsedTimer _clock;
    double _last = 0;
    double _longest = 0;
    double _lastCpu = threadCpuMs();
    double _longestCpu = 0;
};
