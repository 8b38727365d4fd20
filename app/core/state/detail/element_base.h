#pragma once

// The container's bookkeeping, shared by every kind of provider: which provider an element belongs
// to, its runs, listeners and links to the elements it depends on. Internal to the state container;
// screens and providers use provider_container.h.

#include <compare>
#include <concepts>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kelbrook {

class ProviderContainer;

namespace state_detail {

// Which provider (and, for a family member, which key) an element belongs to.
struct ProviderKey {
    const void* provider = nullptr;
    std::string argument;
    auto operator<=>(const ProviderKey&) const = default;
    bool operator==(const ProviderKey&) const = default;
};

// One run of a build or body; stale once the element reruns or is discarded.
struct RunToken {
    bool current = true;
};

class ElementBase;

struct Listener {
    std::function<void()> onChange;
    ElementBase* element = nullptr;
    bool active = true;
};

enum class Rebuild { invalidated, dependencyChanged };

// The state of one provider in one container.
class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    virtual ~ElementBase() = default;
    virtual bool autoDispose() const = 0;
    virtual void initialize() = 0;
    virtual void rebuild(Rebuild reason) = 0;
    virtual void dispose() = 0;

    ProviderKey key;
    ProviderContainer* container = nullptr;
    std::set<ElementBase*> dependencies;
    std::set<ElementBase*> dependents;
    std::vector<std::shared_ptr<Listener>> listeners;
    std::shared_ptr<RunToken> run;
    bool building = false;
    bool disposed = false;

protected:
    std::shared_ptr<RunToken> beginRun()
    {
        if (run)
            run->current = false;
        run = std::make_shared<RunToken>();
        return run;
    }
};

template <class T>
bool sameValue(const T& a, const T& b)
{
    if constexpr (std::equality_comparable<T>)
        return a == b;
    else
        return false;
}

template <class T>
class PlainElement;
template <class C>
class NotifierElement;
template <class T>
class AsyncElement;

} // namespace state_detail

} // namespace kelbrook
