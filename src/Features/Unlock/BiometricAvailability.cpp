/*
 * Answers whether biometric unlock can be used now, and of which type, without blocking the main
 * thread. refresh starts at most one question at a time on the executor. The local-auth client
 * runs on a background thread, and the answer comes back to the main thread, where it replaces
 * current_ and is passed to every observer. observe returns a token that removes its observer when
 * released.
 */
#include "Features/Unlock/BiometricAvailability.h"

#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"

namespace lumenvale {
namespace {

// The biometry type is asked only when biometry is available; otherwise it stays none.
Task<BiometricAvailability::Status> ask(LocalAuthClient client) {
    co_return co_await background([client] {
        BiometricAvailability::Status status;
        status.available = client.isAvailable();
        if (status.available) {
            status.type = client.biometryType();
        }
        return status;
    });
}

}  // namespace

BiometricAvailability::BiometricAvailability(std::shared_ptr<MainExecutor> executor,
                                             std::optional<LocalAuthClient> client)
    : executor_(std::move(executor)), client_(std::move(client)) {}

void BiometricAvailability::refresh() {
    if (question_.isRunning()) {
        return;
    }
    question_ = spawn(
        executor_, [client = client_ ? *client_ : dependency<LocalAuthClientKey>()] { return ask(client); },
        [this](Status status) {
            current_ = status;
            // Only observers that are still registered when their turn comes are called.
            auto observers = observers_;  // an observer may stop observing
            for (auto& [id, observer] : observers) {
                if (observers_.count(id)) {
                    observer();
                }
            }
        });
}

ObserverToken BiometricAvailability::observe(std::function<void()> observer) {
    const auto id = nextObserver_++;
    observers_.emplace(id, std::move(observer));
    // The token holds a weak pointer to alive_, so a token released after this object is gone does
    // not touch the destroyed map.
    return ObserverToken([this, id, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) {
            observers_.erase(id);
        }
    });
}

}  // namespace lumenvale
