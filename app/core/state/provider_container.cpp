/*
 * Implements the non-template parts of the container: Ref's liveness check, Subscription
 * ownership, notifier change reporting and upkeep of the dependency graph. changed only queues an
 * element; flush, run by the outermost Batch when it ends, rebuilds the element's dependents and
 * then calls its listeners. maybeDispose removes auto-disposed elements that nothing uses from
 * _elements but parks them in _graveyard until the outermost flush ends, so an element still
 * running inside the current operation survives it.
 */
#include "core/state/provider_container.h"

#include <QtGlobal>

namespace kelbrook {

using state_detail::ElementBase;
using state_detail::Listener;

// ---- Ref ----

ElementBase& Ref::live() const
{
    // False once the run was superseded or its element discarded.
    if (!mounted())
        throw std::logic_error("a provider's ref was used after its run ended");
    return *_element;
}

// ---- Subscription ----

Subscription::Subscription(Subscription&& other) noexcept
    : _container(std::exchange(other._container, nullptr)), _listener(std::move(other._listener))
{}

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        // The listener this object held is released before it takes over the other's.
        cancel();
        _container = std::exchange(other._container, nullptr);
        _listener = std::move(other._listener);
    }
    return *this;
}

Subscription::~Subscription() { cancel(); }

void Subscription::cancel()
{
    // Moved out first, so a cancel reached again from removeListener finds nothing left.
    auto listener = std::move(_listener);
    _listener.reset();
    // The container's destructor deactivates every listener, so a Subscription that outlives its
    // container never reaches through _container.
    if (listener && listener->active && _container)
        _container->removeListener(listener);
    _container = nullptr;
}

// ---- NotifierBase ----

void NotifierBase::notifyAssigned()
{
    // Ignored during a build, after discard and when the controller is not attached.
    if (!_element || _element->building || _element->disposed || !_element->container)
        return;
    // Outside any operation this flushes at once; inside one, the change joins the outer flush.
    ProviderContainer::Batch batch(*_element->container);
    _element->container->changed(*_element);
}

// ---- ProviderContainer ----

ProviderContainer::ProviderContainer(std::vector<Override> overrides, std::shared_ptr<Scheduler> scheduler)
    : _scheduler(scheduler ? std::move(scheduler) : std::make_shared<QtScheduler>())
{
    // Keyed by provider address; a family member's key carries the family's address, so one
    // override covers every member.
    for (auto& o : overrides)
        _overrides[o.provider] = std::move(o.recipe);
}

ProviderContainer::~ProviderContainer()
{
    // From here on, changed, maybeDispose and removeListener return at once.
    _destroying = true;
    for (auto& [key, element] : _elements) {
        element->disposed = true;
        element->dispose();
        // Stale tokens make any suspended coroutine drop its result.
        if (element->run)
            element->run->current = false;
        for (auto& listener : element->listeners)
            listener->active = false;
    }
    for (auto& element : _graveyard)
        if (element->run)
            element->run->current = false;
    _pending.clear();
    // Moved out first, so _elements is already empty while the elements are destroyed.
    auto elements = std::move(_elements);
    elements.clear();
    _graveyard.clear();
}

ElementBase* ProviderContainer::find(const state_detail::ProviderKey& key) const
{
    auto it = _elements.find(key);
    return it == _elements.end() ? nullptr : it->second.get();
}

void ProviderContainer::addDependency(ElementBase& dependent, ElementBase& dependency)
{
    // Only a cycle reaches an element mid-build: if A watches B and B watches A, B's watch finds A
    // building and throws.
    if (dependency.building)
        throw std::logic_error("a provider depends on itself");
    dependent.dependencies.insert(&dependency);
    dependency.dependents.insert(&dependent);
}

void ProviderContainer::dropDependencies(ElementBase& element, const std::set<ElementBase*>& previous)
{
    for (auto* dependency : previous) {
        // Still watched by the new run, so the link stays.
        if (element.dependencies.contains(dependency))
            continue;
        dependency->dependents.erase(&element);
        // A dependency this run stopped watching may now be unused.
        maybeDispose(*dependency);
    }
}

void ProviderContainer::changed(ElementBase& element)
{
    if (_destroying)
        return;
    // Stored weakly so flush can skip an element discarded meanwhile; an element queued twice is
    // propagated twice.
    _pending.push_back(element.weak_from_this());
}

void ProviderContainer::maybeDispose(ElementBase& element)
{
    if (_destroying || element.disposed || !element.autoDispose() || element.building || !element.listeners.empty()
        || !element.dependents.empty())
        return;
    auto it = _elements.find(element.key);
    // Leaves alone an element that a newer one with the same key has replaced.
    if (it == _elements.end() || it->second.get() != &element)
        return;
    Batch batch(*this);
    _graveyard.push_back(it->second); // destroyed once the current operation has ended
    _elements.erase(it);
    element.disposed = true;
    element.dispose();
    // Discarding may leave its own dependencies unused, so the check cascades down the graph.
    auto dependencies = std::exchange(element.dependencies, {});
    for (auto* dependency : dependencies) {
        dependency->dependents.erase(&element);
        maybeDispose(*dependency);
    }
}

Subscription ProviderContainer::addListener(ElementBase& element, std::function<void()> onChange)
{
    auto listener = std::make_shared<Listener>();
    listener->onChange = std::move(onChange);
    listener->element = &element;
    element.listeners.push_back(listener);
    return Subscription(this, listener);
}

void ProviderContainer::removeListener(const std::shared_ptr<Listener>& listener)
{
    if (_destroying || !listener->active)
        return;
    Batch batch(*this);
    listener->active = false;
    auto* element = listener->element;
    std::erase(element->listeners, listener);
    maybeDispose(*element);
}

void ProviderContainer::flush()
{
    // Batches opened by rebuilds or listeners see depth above zero and do not flush themselves;
    // their changes are appended to _pending and handled by this loop.
    ++_depth; // operations made by listeners and rebuilds join this flush
    while (!_pending.empty()) {
        auto element = _pending.front().lock();
        _pending.pop_front();
        if (!element || element->disposed)
            continue;
        // Copied as weak pointers because each rebuild may change dependents or discard elements.
        std::vector<std::weak_ptr<ElementBase>> dependents;
        for (auto* dependent : element->dependents)
            dependents.push_back(dependent->weak_from_this());
        for (auto& weak : dependents) {
            auto dependent = weak.lock();
            // Skips a dependent that stopped watching this element in an earlier rebuild of this
            // flush.
            if (dependent && !dependent->disposed && dependent->dependencies.contains(element.get()))
                dependent->rebuild(state_detail::Rebuild::dependencyChanged);
        }
        // A copy, since callbacks may add or cancel listeners.
        auto listeners = element->listeners;
        for (auto& listener : listeners) {
            if (!listener->active)
                continue;
            // A failing listener is logged and the rest still run.
            try {
                listener->onChange();
            } catch (const std::exception& e) {
                qWarning("state container: a listener failed: %s", e.what());
            } catch (...) {
                qWarning("state container: a listener failed");
            }
        }
    }
    --_depth;
    // Parked elements are destroyed only after the outermost flush.
    if (_depth == 0)
        _graveyard.clear();
}

} // namespace kelbrook
