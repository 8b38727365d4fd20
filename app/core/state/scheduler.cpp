#include "core/state/scheduler.h"

#include <QTimer>

namespace kelbrook {

namespace {

class QtTimerTask final : public ScheduledTask {
public:
    QtTimerTask(std::chrono::milliseconds delay, std::function<void()> task) : _timer(new QTimer)
    {
        _timer->setSingleShot(true);
        _timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(_timer, &QTimer::timeout, _timer, std::move(task));
        _timer->start(delay);
    }
    ~QtTimerTask() override
    {
        // The handle may be dropped from inside the timer's own callback, so the timer goes later.
        _timer->stop();
        _timer->disconnect();
        _timer->deleteLater();
    }

private:
    QTimer* _timer;
};

} // namespace

TimerHandle QtScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> task)
{
    return std::make_unique<QtTimerTask>(delay, std::move(task));
}

} // namespace kelbrook
