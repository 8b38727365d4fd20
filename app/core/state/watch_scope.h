#pragma once

#include "core/state/provider_container.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>

namespace kelbrook {

// What a screen watches. The scope runs the screen's render callback in passes; during a pass,
// watch(p) gives p's value and keeps p subscribed. When anything watched changes, one render pass is
// queued on the event loop (several changes before it runs make one pass). At the end of each pass
// the subscriptions not watched during it are dropped, so an auto-disposed provider the screen no
// longer shows is discarded.
//
//     class RentalsPage : public QWidget {
//     public:
//         explicit RentalsPage(ProviderContainer& container)
//             : _scope(container, [this] { _render(); }) { _scope.renderNow(); }
//     private:
//         void _render() {
//             AsyncValue<ShopList> rentals = _scope.watch(listProvider("/rentals"));
//             ... update child widgets ...
//             // on "Retry": _scope.container().invalidate(listProvider("/rentals"));
//         }
//         WatchScope _scope; // declared after the widgets _render() touches, so it goes first
//     };
//
// Destroying the scope drops every subscription and any queued pass.
class WatchScope {
public:
    WatchScope(ProviderContainer& container, std::function<void()> render);
    ~WatchScope();
    WatchScope(const WatchScope&) = delete;
    WatchScope& operator=(const WatchScope&) = delete;

    // Runs a render pass now (the first render; later passes are queued by changes). Called during
    // a pass, it queues another pass instead. What the callback throws comes out of here; a queued
    // pass reports it with qWarning instead.
    void renderNow();
    // Queues one render pass unless one is queued already.
    void scheduleRender();
    // The provider's value; keeps it subscribed through this pass (outside a pass: until the next).
    template <class P>
    typename P::Value watch(const P& provider);

    ProviderContainer& container() const { return _container; }
    // How many providers are subscribed (for tests).
    std::size_t subscriptionCount() const { return _subscriptions.size(); }

private:
    struct Entry {
        Subscription subscription;
        bool used = false;
    };

    ProviderContainer& _container;
    std::function<void()> _render;
    std::map<state_detail::ProviderKey, Entry> _subscriptions;
    std::unique_ptr<QObject> _queue; // receiver of the queued pass; dropping it drops the pass
    bool _queued = false;
    bool _rendering = false;
};

template <class P>
typename P::Value WatchScope::watch(const P& provider)
{
    auto key = provider.key();
    auto it = _subscriptions.find(key);
    if (it == _subscriptions.end())
        it = _subscriptions.emplace(key, Entry{_container.listen(provider, [this] { scheduleRender(); })}).first;
    it->second.used = true;
    return _container.read(provider);
}

} // namespace kelbrook
