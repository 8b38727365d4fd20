/*
 * Implements the three kinds of element that hold a provider's value inside one container. Every
 * run follows the same order: beginRun marks the old token stale, the dependency set is emptied so
 * that watch calls during the run refill it, building is set, the recipe runs, and the old set
 * goes to dropDependencies so that providers no longer watched can be discarded. Plain and
 * notifier elements compute synchronously and call container->changed only when a failure is
 * involved, there was no earlier value, or sameValue reports a difference. Asynchronous elements
 * start a coroutine whose result comes back through settle, guarded by the run token.
 */
#pragma once

// The elements behind plain, notifier and asynchronous providers. Internal to the state container:
// provider_container.h includes this file once Ref and Notifier are complete, and nothing else
// includes it.

namespace kelbrook {
namespace state_detail {

template <class T>
class PlainElement final : public ElementBase {
public:
    using Build = std::function<T(Ref)>;
    explicit PlainElement(std::shared_ptr<const Build> build) : _build(std::move(build)) {}

    bool autoDispose() const override { return false; }
    void initialize() override { compute(); }
    void rebuild(Rebuild) override
    {
        std::optional<T> before = _value;
        const bool hadError = _error != nullptr;
        compute();
        // For a type without ==, sameValue is always false, so every successful rebuild of such a
        // value notifies.
        if (hadError || _error || !before || !sameValue(*before, *_value))
            container->changed(*this);
    }
    void dispose() override {}

    T get(bool forDependent) const
    {
        // A dependent's watch or read hands the failure to throwToDependent; a direct container
        // read rethrows the stored exception itself.
        if (_error) {
            if (forDependent)
                throwToDependent(_error);
            std::rethrow_exception(_error);
        }
        return *_value;
    }

private:
    void compute()
    {
        auto token = beginRun();
        // The saved set is compared with the refilled one in dropDependencies once the build ends.
        auto previous = std::exchange(dependencies, {});
        building = true;
        try {
            // Emptied before the build, so a build that throws leaves no earlier value behind and
            // get() takes the error path.
            _value.reset();
            _value.emplace((*_build)(Ref(container, this, token)));
            _error = nullptr;
        } catch (...) {
            _value.reset();
            _error = std::current_exception();
        }
        building = false;
        container->dropDependencies(*this, previous);
    }

    std::shared_ptr<const Build> _build;
    std::optional<T> _value;
    std::exception_ptr _error;
};

template <class C>
class NotifierElement final : public ElementBase {
public:
    using State = typename C::State;
    explicit NotifierElement(std::unique_ptr<C> controller) : _controller(std::move(controller)) {}
    // Clears the controller's link before _controller is destroyed, so a notifyAssigned from then
    // on returns without touching this element.
    ~NotifierElement() override
    {
        if (_controller)
            static_cast<NotifierBase&>(*_controller)._element = nullptr;
    }

    bool autoDispose() const override { return false; }
    void initialize() override
    {
        // Linked before the first build so that setState after it reaches container->changed;
        // during the build, building is set and notifyAssigned returns at once.
        static_cast<NotifierBase&>(*_controller)._element = this;
        compute();
    }
    void rebuild(Rebuild) override
    {
        std::optional<State> before = _controller->_state;
        const bool hadError = _error != nullptr;
        compute();
        if (hadError || _error || !before || !sameValue(*before, *_controller->_state))
            container->changed(*this);
    }
    void dispose() override { static_cast<NotifierBase&>(*_controller)._element = nullptr; }

    State get(bool forDependent) const
    {
        // Tests for a missing state rather than for _error: a state assigned by setState after a
        // failed build is returned even though _error is still set.
        if (!_controller->_state) {
            if (forDependent)
                throwToDependent(_error);
            std::rethrow_exception(_error);
        }
        return *_controller->_state;
    }
    C& controller() { return *_controller; }

private:
    void compute()
    {
        auto token = beginRun();
        auto previous = std::exchange(dependencies, {});
        building = true;
        // Installed before build() so build can call ref().watch; the controller keeps this Ref
        // for later operations until the next run replaces it.
        static_cast<NotifierBase&>(*_controller)._ref = Ref(container, this, token);
        try {
            // Held in a local, so during build() the controller still sees its earlier state.
            State next = _controller->build();
            _controller->_state.reset();
            _controller->_state.emplace(std::move(next));
            _error = nullptr;
        } catch (...) {
            _controller->_state.reset();
            _error = std::current_exception();
        }
        building = false;
        container->dropDependencies(*this, previous);
    }

    std::unique_ptr<C> _controller;
    std::exception_ptr _error;
};

template <class T>
class AsyncElement final : public ElementBase {
public:
    using Start = std::function<QCoro::Task<T>(Ref)>;
    explicit AsyncElement(Start start) : _start(std::move(start)) {}

    // Lets maybeDispose discard this element once it has no listeners and no dependents.
    bool autoDispose() const override { return true; }
    void initialize() override { load(Load::first); }
    // A dependency change is a reload (retry count reset, shown as loading); an invalidation is a
    // refresh that keeps the earlier result.
    void rebuild(Rebuild reason) override { load(reason == Rebuild::dependencyChanged ? Load::reload : Load::refresh); }
    void dispose() override
    {
        // Dropping the handle cancels a waiting retry; the stale token makes drive drop the late
        // result.
        _retry.reset();
        if (run)
            run->current = false;
    }

    AsyncValue<T> get(bool) const { return _value; }

    // Called by the run's driver when the body has finished.
    void settle(const std::shared_ptr<RunToken>& token, std::optional<T> value, std::exception_ptr error)
    {
        if (disposed || token != run || !token->current)
            return; // a late result: the provider was recomputed or discarded meanwhile
        // Any change made here is flushed when settle returns, if no outer operation is running.
        ProviderContainer::Batch batch(*container);
        if (!error) {
            _value = AsyncValue<T>::data(std::move(*value));
            container->changed(*this);
            return;
        }
        // The count is raised before the delay is asked for, so the first retry uses
        // automaticRetryDelay(1).
        if (_retryCount < maxAutomaticRetries && isRetryable(error)) {
            ++_retryCount;
            // The timer holds only a weak pointer, so a waiting retry never keeps a discarded
            // element alive.
            std::weak_ptr<ElementBase> weak = weak_from_this();
            _retry = container->scheduler().schedule(automaticRetryDelay(_retryCount), [weak] {
                if (auto self = weak.lock())
                    static_cast<AsyncElement&>(*self).retryNow();
            });
            return; // the value keeps the form it had when this load began
        }
        _value = AsyncValue<T>::error(std::move(error));
        container->changed(*this);
    }

private:
    enum class Load { first, refresh, reload, retry };

    // Everything is taken by value because the coroutine frame outlives the load call that started
    // it.
    static QCoro::Task<void> drive(Start start, Ref ref, std::shared_ptr<RunToken> token,
                                   std::weak_ptr<ElementBase> element)
    {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            auto running = start(ref);
            value.emplace(co_await running);
        } catch (...) {
            error = std::current_exception();
        }
        // A superseded or discarded run returns without touching the element.
        if (!token->current)
            co_return;
        // The lock keeps the element alive through settle even if the flush in settle discards it.
        if (auto self = element.lock()) // kept alive while it settles
            static_cast<AsyncElement&>(*self).settle(token, std::move(value), std::move(error));
    }

    void retryNow()
    {
        if (disposed)
            return;
        // The timer callback runs outside any container operation; this batch flushes whatever the
        // load changes.
        ProviderContainer::Batch batch(*container);
        load(Load::retry);
    }

    void load(Load kind)
    {
        // A refresh or reload started while a retry waits replaces that retry.
        _retry.reset();
        bool notify = false;
        switch (kind) {
        // No notify: the element was just created, so nothing listens to it or depends on it yet.
        case Load::first:
            _value = AsyncValue<T>::loading();
            break;
        case Load::refresh:
            _value = _value.refreshing();
            notify = true;
            break;
        case Load::reload:
            _retryCount = 0;
            _value = _value.reloading();
            notify = true;
            break;
        // A retry keeps both the value and the count, which is how the value keeps its pre-failure
        // form.
        case Load::retry:
            break;
        }
        auto token = beginRun();
        auto previous = std::exchange(dependencies, {});
        building = true;
        {
            // Starts at once and runs to its first suspension; the task then owns itself.
            auto task = drive(_start, Ref(container, this, token), token, weak_from_this());
        }
        // drive ran up to its first suspension, so watch calls before the body's first co_await
        // were made while building and are already in dependencies.
        building = false;
        container->dropDependencies(*this, previous);
        // Notified only after the dependency set is settled.
        if (notify)
            container->changed(*this);
    }

    Start _start;
    AsyncValue<T> _value;
    int _retryCount = 0;
    TimerHandle _retry;
};

} // namespace state_detail

} // namespace kelbrook
