#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace kelbrook {

// The value of an asynchronous provider: loading, data or error, plus how a load in flight relates
// to what was there before it.
//
//   isLoading()     a load is in flight (first load, refresh, reload, or automatic retries of any).
//   hasValue()      data is held; during a refresh this is the earlier data, still shown.
//   hasError()      an error is held; during a refresh this is the earlier error, still shown.
//   isRefreshing()  loading after an invalidation of a provider that had a result: the earlier data
//                   or error stays available until the new result arrives.
//   isReloading()   loading because something the provider watches changed while it held a result;
//                   the earlier result is dropped, so this shows as plain loading.
//
// Copies are cheap: the data is shared, never copied.
//
// A screen shows the busy spinner exactly when isLoading() && !isRefreshing(); otherwise the error
// when hasError(), otherwise the data.
template <class T>
class AsyncValue {
public:
    using ValueType = T;

    static AsyncValue loading()
    {
        AsyncValue v;
        v._loading = true;
        return v;
    }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v._data = std::make_shared<const T>(std::move(value));
        return v;
    }
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue v;
        v._error = std::move(error);
        return v;
    }

    bool isLoading() const { return _loading; }
    bool hasValue() const { return _data != nullptr; }
    bool hasError() const { return _error != nullptr; }
    bool isRefreshing() const { return _loading && !_reloading && (hasValue() || hasError()); }
    bool isReloading() const { return _loading && _reloading; }
    // True when a screen shows the busy spinner for this value.
    bool showsSpinner() const { return _loading && !isRefreshing(); }

    // The data; throws std::logic_error when none is held.
    const T& value() const
    {
        if (!_data)
            throw std::logic_error("AsyncValue holds no data");
        return *_data;
    }
    // The data or nullptr.
    const T* valueOrNull() const { return _data.get(); }
    // The data as the shared, never-copied object it is held in, or nullptr: a view can keep it (or a
    // part of it, through shared_ptr's aliasing constructor) without copying.
    std::shared_ptr<const T> sharedValue() const { return _data; }
    // The error or nullptr.
    std::exception_ptr error() const { return _error; }

    // The same result marked as refreshing (a load in flight after an invalidation).
    AsyncValue refreshing() const
    {
        AsyncValue v = *this;
        v._loading = true;
        v._reloading = false;
        return v;
    }
    // Loading after a dependency changed: the earlier result is dropped.
    AsyncValue reloading() const
    {
        AsyncValue v;
        v._loading = true;
        v._reloading = hasValue() || hasError() || _reloading;
        return v;
    }

private:
    std::shared_ptr<const T> _data; // shared: copies of a value (one per render) cost nothing
    std::exception_ptr _error;
    bool _loading = false;
    bool _reloading = false;
};

} // namespace kelbrook
