#pragma once

// Bodies for asynchronous providers whose completion the test decides: each run of a body takes the
// next Deferred from a Loads pool and waits on it until the test settles it.

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelbrook::test {

template <class T>
class Deferred {
public:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        bool settled() const { return value || error; }
    };

    bool await_ready() const { return _state->settled(); }
    void await_suspend(std::coroutine_handle<> handle) { _state->waiter = handle; }
    T await_resume()
    {
        if (_state->error)
            std::rethrow_exception(_state->error);
        return *_state->value;
    }

    bool pending() const { return !_state->settled(); }
    void succeed(T value)
    {
        _state->value.emplace(std::move(value));
        resume();
    }
    void fail(std::exception_ptr error)
    {
        _state->error = std::move(error);
        resume();
    }

private:
    void resume()
    {
        if (auto handle = std::exchange(_state->waiter, {}))
            handle.resume();
    }
    std::shared_ptr<State> _state = std::make_shared<State>();
};

// Every run of a body started through run() in order; settling the last one is what tests do most.
template <class T>
class Loads {
public:
    ~Loads()
    {
        // Unfinished runs end here so that no coroutine frame is left behind.
        for (auto& d : _runs)
            if (d.pending())
                d.fail(std::make_exception_ptr(std::runtime_error("test over")));
    }

    QCoro::Task<T> run(std::string key = {})
    {
        _keys.push_back(key);
        _runs.emplace_back();
        Deferred<T> deferred = _runs.back();
        co_return co_await deferred;
    }

    std::size_t count() const { return _runs.size(); }
    const std::vector<std::string>& keys() const { return _keys; }
    Deferred<T>& at(std::size_t i) { return _runs.at(i); }
    Deferred<T>& last() { return _runs.back(); }
    void succeedLast(T value) { last().succeed(std::move(value)); }
    template <class E>
    void failLast(E error)
    {
        last().fail(std::make_exception_ptr(std::move(error)));
    }

private:
    std::vector<Deferred<T>> _runs;
    std::vector<std::string> _keys;
};

} // namespace kelbrook::test
