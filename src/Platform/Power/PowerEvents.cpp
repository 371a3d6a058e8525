/*
 * Observers sit in a map keyed by an increasing id, so post calls the matching handlers in
 * registration order.
 */
#include "Platform/Power/PowerEvents.h"

#include <vector>

namespace lumenvale {

ObserverToken PowerEvents::observe(PowerEvent event, std::function<void()> handler) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        observers_.emplace(id, Observer{event, std::move(handler)});
    }
    // The token holds only a weak reference, so cancelling after PowerEvents is gone does nothing.
    return ObserverToken([weak = weak_from_this(), id] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            self->observers_.erase(id);
        }
    });
}

void PowerEvents::post(PowerEvent event) {
    // Handlers are copied under the lock and called outside it, so a handler can observe or cancel
    // without deadlock. A handler cancelled mid-post still runs this time.
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, observer] : observers_) {
            if (observer.event == event) {
                handlers.push_back(observer.handler);
            }
        }
    }
    for (const auto& handler : handlers) {
        handler();
    }
}

std::size_t PowerEvents::observerCount() const {
    std::lock_guard lock(mutex_);
    return observers_.size();
}

}  // namespace lumenvale
