/*
 * Keeps observers per name, each with an id from an increasing counter. The token that
 * `addObserver` returns removes that id through a weak pointer to the center, so it does nothing
 * once the center is gone. `post` walks a copy of the list and checks that each entry is still
 * registered before calling it.
 */
#include "Runtime/NotificationCenter.h"

#include <algorithm>

namespace lumenvale {

ObserverToken NotificationCenter::addObserver(const std::string& name, std::function<void()> observer) {
    const auto id = nextId_++;
    observers_[name].push_back(Entry{id, std::make_shared<std::function<void()>>(std::move(observer))});
    std::weak_ptr<NotificationCenter> weak = weak_from_this();
    return ObserverToken([weak, name, id] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto found = self->observers_.find(name);
        if (found == self->observers_.end()) {
            return;
        }
        // Removing the last observer erases the name, so `observerCount` reports 0.
        std::erase_if(found->second, [id](const Entry& entry) { return entry.id == id; });
        if (found->second.empty()) {
            self->observers_.erase(found);
        }
    });
}

void NotificationCenter::post(const std::string& name) {
    auto found = observers_.find(name);
    if (found == observers_.end()) {
        return;
    }
    // Observers may add or remove observers while we deliver: deliver to a snapshot, skipping removed ones.
    const auto snapshot = found->second;
    // The copy holds each observer by shared pointer, so one removed while it runs stays alive;
    // entries added during delivery miss this post.
    for (const auto& entry : snapshot) {
        auto current = observers_.find(name);
        if (current == observers_.end()) {
            return;
        }
        const bool stillObserving = std::any_of(current->second.begin(), current->second.end(),
                                                [&](const Entry& e) { return e.id == entry.id; });
        if (stillObserving) {
            (*entry.observer)();
        }
    }
}

AsyncStream<Unit> NotificationCenter::notifications(const std::string& name) {
    auto made = AsyncStream<Unit>::make();
    auto continuation = made.second;
    // Held by shared pointer because the termination callback must be copyable, and the token is
    // move-only.
    auto token = std::make_shared<ObserverToken>(addObserver(name, [continuation] { continuation.yield(Unit{}); }));
    continuation.onTermination([token] { token->cancel(); });
    return std::move(made.first);
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    auto found = observers_.find(name);
    return found == observers_.end() ? 0 : found->second.size();
}

}  // namespace lumenvale
