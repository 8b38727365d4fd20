#pragma once

// The reactive state container: providers declared once, values held per container.
//
// KINDS OF PROVIDER (declare them at namespace scope; a provider object is only an identity and a
// recipe, the values live in a ProviderContainer):
//
//     // Plain: computed from others; lives as long as the container; recomputed when something it
//     // watches changes or when it is invalidated; dependents are told only when the value changes
//     // (compared with == when the type has it).
//     extern const Provider<std::optional<ShopSession>> sessionProvider;
//     const Provider<std::optional<ShopSession>> sessionProvider{[](Ref ref) {
//         auto gate = ref.watch(gateProvider);
//         ...
//     }};
//
//     // Notifier: a controller (a QObject) owns a state; build() gives the first state; setState()
//     // assigns it and tells everything that watches it. Lives as long as the container.
//     class ThemeModeController : public Notifier<ThemeMode> {
//     public:
//         ThemeMode build() override { return ThemeMode::system; }
//     };
//     extern const NotifierProvider<ThemeModeController> themeModeProvider;
//     container.notifier(themeModeProvider).setState(ThemeMode::dark);
//
//     // Asynchronous, and families of them keyed by a text: the body is a QCoro::Task coroutine that
//     // takes its Ref (and key) BY VALUE. Discarded when nothing watches them (listeners or
//     // dependents), and started afresh (retry count 0) when watched again.
//     const AsyncFamily<ShopList> listProvider{[](Ref ref, std::string path) -> QCoro::Task<ShopList> {
//         auto session = ref.watch(sessionProvider);    // watch before the first co_await
//         auto api = ref.watch(shopApiProvider);        // keep what the body uses in its own frame
//         if (!session) throw ApiException::signInFirst();
//         auto loading = api->getList(*session, path);  // name a task before awaiting it
//         co_return makeList(co_await loading);
//     }};
//     AsyncValue<ShopList> v = container.read(listProvider("/rentals"));
//
// REF (what a build or body gets): watch(p) gives p's value and makes this provider depend on p (a
// change of p rebuilds this one); read(p) gives the value once, with no dependency; notifier(p)
// gives a notifier provider's controller; invalidate(p); mounted() says whether this run is still
// the provider's current one (after a co_await the run may have been superseded: its result is then
// dropped anyway, and watch/read through it throw std::logic_error). A plain provider that reads
// another whose build failed gets a DependencyFailure (never retried).
//
// CONTAINER: read, notifier, listen (RAII Subscription: the callback runs after the value changed;
// it may use the container), invalidate, exists. Everything runs on the UI thread and nothing blocks.
// The program makes one container with no overrides; tests and the sandbox make their own:
//
//     auto scheduler = std::make_shared<ManualScheduler>();
//     ProviderContainer container({serviceBaseUrlProvider.overrideWithValue(server.baseUrl()),
//                                  shopApiProvider.overrideWith([](Ref) { ... })},
//                                 scheduler);
//
// ASYNCHRONOUS VALUES (AsyncValue<T>): invalidate() on a provider that has a result is a refresh (the
// earlier data or error stays until the new result); a change of something it watches is a reload
// (shown as loading, earlier result dropped, retry count back to 0). A result that arrives after its
// provider was recomputed, invalidated again or discarded is dropped.
//
// AUTOMATIC RETRY (retry_policy.h): a failed load is re-run after 200, 400, 800, 1600, 3200, then
// 6400 ms (10 re-runs, 38.2 s in all) through the container's Scheduler. While a re-run waits or
// runs, the value keeps the form it had when the failed load began (loading, or refreshing with the
// earlier result); only when the failure stands does the value become the error. Programming errors
// are not re-run (see isRetryable). The count is not reset by a success or an invalidation; it is
// reset by a dependency change and starts at 0 for a newly created provider.
//
// SCREENS watch through WatchScope (watch_scope.h): their _render() re-runs, coalesced and queued,
// when anything they watched changes, and subscriptions they stop watching are dropped.

#include "core/state/async_value.h"
#include "core/state/retry_policy.h"
#include "core/state/scheduler.h"
#include "detail/element_base.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <compare>
#include <concepts>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelbrook {

class ProviderContainer;
class Ref;
template <class S>
class Notifier;
template <class C>
class NotifierProvider;

// The bookkeeping of every provider lives in detail/element_base.h.

// A provider's handle on the container during its build or body. Cheap to copy; pass it by value
// into coroutines.
class Ref {
public:
    Ref() = default;
    Ref(ProviderContainer* container, state_detail::ElementBase* element, std::shared_ptr<state_detail::RunToken> run)
        : _container(container), _element(element), _run(std::move(run))
    {}

    // The provider's value; this provider is rebuilt when it changes.
    template <class P>
    typename P::Value watch(const P& provider) const;
    // The provider's value, once, without a dependency.
    template <class P>
    typename P::Value read(const P& provider) const;
    // The controller of a notifier provider (no dependency).
    template <class C>
    C& notifier(const NotifierProvider<C>& provider) const;
    template <class P>
    void invalidate(const P& provider) const;
    // Whether this run is still the provider's current one.
    bool mounted() const { return _run && _run->current; }

private:
    state_detail::ElementBase& live() const;

    ProviderContainer* _container = nullptr;
    state_detail::ElementBase* _element = nullptr;
    std::shared_ptr<state_detail::RunToken> _run;
};

// Keeps a listener registered; destroying (or cancel()ing) it unregisters. Safe to outlive the
// container.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

    void cancel();
    bool active() const { return _listener && _listener->active; }

private:
    friend class ProviderContainer;
    Subscription(ProviderContainer* container, std::shared_ptr<state_detail::Listener> listener)
        : _container(container), _listener(std::move(listener))
    {}

    ProviderContainer* _container = nullptr;
    std::shared_ptr<state_detail::Listener> _listener;
};

// A replacement recipe for one provider (or a whole family) in one container; made by a provider's
// overrideWith / overrideWithValue.
struct Override {
    const void* provider = nullptr;
    std::shared_ptr<const void> recipe;
};

class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {}, std::shared_ptr<Scheduler> scheduler = nullptr);
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    // The provider's current value, creating the provider if needed. A plain or notifier provider
    // whose build failed rethrows that failure. Reading an asynchronous provider that nothing
    // watches starts a load and discards it again: listen to it (or watch it) instead.
    template <class P>
    typename P::Value read(const P& provider);
    // The controller of a notifier provider.
    template <class C>
    C& notifier(const NotifierProvider<C>& provider);
    // Calls onChange after each change of the provider's value while the subscription lives; keeps
    // an auto-disposed provider alive.
    template <class P>
    [[nodiscard]] Subscription listen(const P& provider, std::function<void()> onChange);
    // Plain: recomputed. Notifier: build() runs again. Asynchronous: loads again as a refresh.
    // Does nothing for a provider that does not exist in this container.
    template <class P>
    void invalidate(const P& provider);
    // Whether the provider currently exists in this container (it may have been discarded).
    template <class P>
    bool exists(const P& provider) const;

    Scheduler& scheduler() const { return *_scheduler; }

private:
    friend class Ref;
    friend class Subscription;
    friend class NotifierBase;
    template <class>
    friend class state_detail::PlainElement;
    template <class>
    friend class state_detail::NotifierElement;
    template <class>
    friend class state_detail::AsyncElement;

    // Changes made while one is alive are propagated when the outermost one ends.
    class Batch {
    public:
        explicit Batch(ProviderContainer& container) : _container(container) { ++_container._depth; }
        ~Batch()
        {
            if (--_container._depth == 0)
                _container.flush();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        ProviderContainer& _container;
    };

    template <class P>
    typename P::Element& element(const P& provider);
    state_detail::ElementBase* find(const state_detail::ProviderKey& key) const;
    void addDependency(state_detail::ElementBase& dependent, state_detail::ElementBase& dependency);
    void dropDependencies(state_detail::ElementBase& element, const std::set<state_detail::ElementBase*>& previous);
    void changed(state_detail::ElementBase& element);
    void maybeDispose(state_detail::ElementBase& element);
    Subscription addListener(state_detail::ElementBase& element, std::function<void()> onChange);
    void removeListener(const std::shared_ptr<state_detail::Listener>& listener);
    void flush();

    std::unordered_map<const void*, std::shared_ptr<const void>> _overrides;
    std::shared_ptr<Scheduler> _scheduler;
    std::map<state_detail::ProviderKey, std::shared_ptr<state_detail::ElementBase>> _elements;
    std::deque<std::weak_ptr<state_detail::ElementBase>> _pending;
    std::vector<std::shared_ptr<state_detail::ElementBase>> _graveyard;
    int _depth = 0;
    bool _destroying = false;
};

// Base of every notifier controller. A QObject so that its coroutines can guard themselves:
//     QPointer self(this); co_await ...; if (!self) co_return;
class NotifierBase : public QObject {
public:
    // The handle through which the controller reads other providers; from build() on. Use read()
    // and notifier() in operations, watch() only in build().
    Ref ref() const { return _ref; }

protected:
    NotifierBase() = default;
    // Tells the container that the state was assigned (no-op during build or when detached).
    void notifyAssigned();

private:
    template <class>
    friend class state_detail::NotifierElement;
    Ref _ref;
    state_detail::ElementBase* _element = nullptr;
};

// A controller owning a state of type S. Subclasses implement build() and add operations that call
// setState().
template <class S>
class Notifier : public NotifierBase {
public:
    using State = S;

    virtual S build() = 0;

    // The current state; throws std::logic_error before the first build.
    const S& state() const
    {
        if (!_state)
            throw std::logic_error("notifier state read before build");
        return *_state;
    }
    // Assigns the state; everything that watches it is told when the value differs (==).
    void setState(S next)
    {
        if (_state && state_detail::sameValue(*_state, next))
            return;
        _state.emplace(std::move(next));
        notifyAssigned();
    }

private:
    template <class>
    friend class state_detail::NotifierElement;
    std::optional<S> _state;
};

} // namespace kelbrook

// The element classes need Ref and Notifier complete.
#include "detail/provider_elements.h"

namespace kelbrook {

// A plain provider: a value computed from others by a synchronous build.
template <class T>
class Provider {
public:
    using Value = T;
    using Build = std::function<T(Ref)>;
    using Element = state_detail::PlainElement<T>;

    explicit Provider(Build build) : _build(std::make_shared<const Build>(std::move(build))) {}
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    Override overrideWith(Build build) const { return {this, std::make_shared<const Build>(std::move(build))}; }
    Override overrideWithValue(T value) const
    {
        return overrideWith([value = std::move(value)](Ref) { return value; });
    }

    state_detail::ProviderKey key() const { return {this, {}}; }
    std::shared_ptr<Element> createElement(const std::shared_ptr<const void>& recipe) const
    {
        return std::make_shared<Element>(recipe ? std::static_pointer_cast<const Build>(recipe) : _build);
    }

private:
    std::shared_ptr<const Build> _build;
};

// A notifier provider: the container makes one controller C (default-constructed unless a factory
// is given) and calls its build().
template <class C>
class NotifierProvider {
public:
    using State = typename C::State;
    using Value = State;
    using Controller = C;
    using Factory = std::function<std::unique_ptr<C>()>;
    using Element = state_detail::NotifierElement<C>;

    NotifierProvider() : NotifierProvider([] { return std::make_unique<C>(); }) {}
    explicit NotifierProvider(Factory factory) : _factory(std::make_shared<const Factory>(std::move(factory))) {}
    NotifierProvider(const NotifierProvider&) = delete;
    NotifierProvider& operator=(const NotifierProvider&) = delete;

    Override overrideWith(Factory factory) const { return {this, std::make_shared<const Factory>(std::move(factory))}; }

    state_detail::ProviderKey key() const { return {this, {}}; }
    std::shared_ptr<Element> createElement(const std::shared_ptr<const void>& recipe) const
    {
        const auto& factory = recipe ? *std::static_pointer_cast<const Factory>(recipe) : *_factory;
        return std::make_shared<Element>(factory());
    }

private:
    std::shared_ptr<const Factory> _factory;
};

// An asynchronous provider; its value is an AsyncValue<T>.
template <class T>
class AsyncProvider {
public:
    using Value = AsyncValue<T>;
    using Body = std::function<QCoro::Task<T>(Ref)>;
    using Element = state_detail::AsyncElement<T>;

    explicit AsyncProvider(Body body) : _body(std::make_shared<const Body>(std::move(body))) {}
    AsyncProvider(const AsyncProvider&) = delete;
    AsyncProvider& operator=(const AsyncProvider&) = delete;

    Override overrideWith(Body body) const { return {this, std::make_shared<const Body>(std::move(body))}; }

    state_detail::ProviderKey key() const { return {this, {}}; }
    std::shared_ptr<Element> createElement(const std::shared_ptr<const void>& recipe) const
    {
        auto body = recipe ? std::static_pointer_cast<const Body>(recipe) : _body;
        return std::make_shared<Element>([body](Ref ref) { return (*body)(std::move(ref)); });
    }

private:
    std::shared_ptr<const Body> _body;
};

// A family of asynchronous providers keyed by a text: family(key) names one member.
template <class T>
class AsyncFamily {
public:
    using Body = std::function<QCoro::Task<T>(Ref, std::string)>;

    class Member {
    public:
        using Value = AsyncValue<T>;
        using Element = state_detail::AsyncElement<T>;

        state_detail::ProviderKey key() const { return {_family, _argument}; }
        const std::string& argument() const { return _argument; }
        std::shared_ptr<Element> createElement(const std::shared_ptr<const void>& recipe) const
        {
            auto body = recipe ? std::static_pointer_cast<const Body>(recipe) : _family->_body;
            return std::make_shared<Element>(
                [body, argument = _argument](Ref ref) { return (*body)(std::move(ref), argument); });
        }

    private:
        friend class AsyncFamily;
        Member(const AsyncFamily* family, std::string argument) : _family(family), _argument(std::move(argument)) {}
        const AsyncFamily* _family;
        std::string _argument;
    };

    explicit AsyncFamily(Body body) : _body(std::make_shared<const Body>(std::move(body))) {}
    AsyncFamily(const AsyncFamily&) = delete;
    AsyncFamily& operator=(const AsyncFamily&) = delete;

    Member operator()(std::string key) const { return Member(this, std::move(key)); }
    // Replaces the body of every member.
    Override overrideWith(Body body) const { return {this, std::make_shared<const Body>(std::move(body))}; }

private:
    std::shared_ptr<const Body> _body;
};

// ---- template definitions ----

template <class P>
typename P::Element& ProviderContainer::element(const P& provider)
{
    auto key = provider.key();
    if (auto* existing = find(key))
        return static_cast<typename P::Element&>(*existing);
    std::shared_ptr<const void> recipe;
    if (auto it = _overrides.find(key.provider); it != _overrides.end())
        recipe = it->second;
    auto created = provider.createElement(recipe);
    created->key = key;
    created->container = this;
    _elements.emplace(key, created);
    created->initialize();
    return *created;
}

template <class P>
typename P::Value ProviderContainer::read(const P& provider)
{
    Batch batch(*this);
    auto& el = element(provider);
    auto keep = el.shared_from_this();
    struct DisposeCheck {
        ProviderContainer& c;
        state_detail::ElementBase& e;
        ~DisposeCheck() { c.maybeDispose(e); }
    } check{*this, el};
    return el.get(false);
}

template <class C>
C& ProviderContainer::notifier(const NotifierProvider<C>& provider)
{
    Batch batch(*this);
    return element(provider).controller();
}

template <class P>
Subscription ProviderContainer::listen(const P& provider, std::function<void()> onChange)
{
    Batch batch(*this);
    return addListener(element(provider), std::move(onChange));
}

template <class P>
void ProviderContainer::invalidate(const P& provider)
{
    Batch batch(*this);
    if (auto* el = find(provider.key()))
        el->rebuild(state_detail::Rebuild::invalidated);
}

template <class P>
bool ProviderContainer::exists(const P& provider) const
{
    return find(provider.key()) != nullptr;
}

template <class P>
typename P::Value Ref::watch(const P& provider) const
{
    auto& self = live();
    ProviderContainer::Batch batch(*_container);
    auto& el = _container->element(provider);
    _container->addDependency(self, el);
    return el.get(true);
}

template <class P>
typename P::Value Ref::read(const P& provider) const
{
    live();
    ProviderContainer::Batch batch(*_container);
    auto& el = _container->element(provider);
    auto keep = el.shared_from_this();
    struct DisposeCheck {
        ProviderContainer& c;
        state_detail::ElementBase& e;
        ~DisposeCheck() { c.maybeDispose(e); }
    } check{*_container, el};
    return el.get(true);
}

template <class C>
C& Ref::notifier(const NotifierProvider<C>& provider) const
{
    live();
    return _container->notifier(provider);
}

template <class P>
void Ref::invalidate(const P& provider) const
{
    live();
    _container->invalidate(provider);
}

} // namespace kelbrook
