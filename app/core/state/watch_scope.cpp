/*
 * Runs a screen's render callback in passes. A pass is queued on the event loop through a private
 * QObject, and the _queued flag merges repeated requests into one queued pass. Before each pass
 * every subscription is marked unused. When the pass ends, even by an exception, the entries that
 * watch() did not mark again are erased.
 */
#include "core/state/watch_scope.h"

#include <QMetaObject>
#include <QtGlobal>

#include <exception>

namespace kelbrook {

WatchScope::WatchScope(ProviderContainer& container, std::function<void()> render)
    : _container(container), _render(std::move(render)), _queue(std::make_unique<QObject>())
{}

WatchScope::~WatchScope()
{
    // The receiver goes first, so a pass that is still queued can no longer run against this
    // object.
    _queue.reset();
    _subscriptions.clear();
}

void WatchScope::scheduleRender()
{
    if (_queued)
        return;
    _queued = true;
    QMetaObject::invokeMethod(
        _queue.get(),
        [this] {
            // The flag is cleared before rendering, so a change during this pass queues a fresh
            // one.
            _queued = false;
            // Nothing may escape into the event loop: a failing pass is reported and the screen
            // keeps what it showed.
            try {
                renderNow();
            } catch (const std::exception& e) {
                qWarning("a screen's render failed: %s", e.what());
            } catch (...) {
                qWarning("a screen's render failed");
            }
        },
        Qt::QueuedConnection);
}

void WatchScope::renderNow()
{
    if (_rendering) {
        scheduleRender();
        return;
    }
    _rendering = true;
    for (auto& [key, entry] : _subscriptions)
        entry.used = false;
    // Its destructor also runs when _render throws, so the flag is reset and the sweep still
    // happens.
    struct EndPass {
        WatchScope& scope;
        ~EndPass()
        {
            scope._rendering = false;
            std::erase_if(scope._subscriptions, [](const auto& item) { return !item.second.used; });
        }
    } endPass{*this};
    _render();
}

} // namespace kelbrook
