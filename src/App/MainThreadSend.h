#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "Runtime/RunningEffect.h"
#include "Runtime/Send.h"

namespace lumenvale {

// A send for callbacks that a service makes on any thread while the effect awaits it (a generation's
// progress): each call posts one action to the main thread, where it goes through `send` if the effect is
// still running then. It holds the effect only weakly, so a service that keeps the callback keeps nothing
// of the store alive.
template <class Action>
std::function<void(Action)> mainThreadSend(const Send<Action>& send) {
    std::weak_ptr<RunningEffect> effect = send.effect().weak_from_this();
    std::shared_ptr<MainExecutor> executor = send.effect().sharedExecutor();
    return [effect, executor, send](Action action) {
        executor->post([effect, send, action = std::move(action)]() mutable {
            auto running = effect.lock();
            if (running && !running->isCancelled() && !running->hasEnded()) {
                send(std::move(action));
            }
        });
    };
}

}  // namespace lumenvale
