#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "Runtime/EffectContext.h"
#include "Runtime/Send.h"

namespace lumenvale {

// A send for callbacks that a service makes on any thread, and possibly after the effect that registered
// them has ended (the lock hotkey, a generation's progress): each call posts one action to the main
// thread, where it goes through `send` unless the effect was cancelled by then.
template <class Action>
std::function<void(Action)> mainThreadSend(const Send<Action>& send) {
    std::shared_ptr<EffectContext> context = send.context().shared_from_this();
    std::shared_ptr<MainExecutor> executor = context->sharedExecutor();
    return [context, executor, send](Action action) {
        executor->post([context, send, action = std::move(action)]() mutable {
            if (!context->isCancelled()) {
                send(std::move(action));
            }
        });
    };
}

}  // namespace lumenvale
