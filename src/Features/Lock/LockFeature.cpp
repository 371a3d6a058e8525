/*
 * Reduces the standalone lock's requests: a request flips isLocked at once and returns an effect
 * that starts or stops the event tap's blocking, whose result comes back as lockCompleted or
 * unlockCompleted. A failed lock is logged and rolled back; a failed unlock is only logged, and a
 * successful one sends hideOverlay.
 */
#include "Features/Lock/LockFeature.h"

#include <string>

#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/FileLog.h"

namespace lumenvale {
namespace {

using Action = LockFeature::Action;
using BlockingCall = std::function<Task<Result<void, EventTapError>>()>;

// The call is a parameter, so the coroutine frame owns it.
Task<> startBlocking(Send<Action> send, BlockingCall start) {
    auto result = co_await start();
    send(LockFeature::lockCompleted{result});
}

Task<> stopBlocking(Send<Action> send, BlockingCall stop) {
    auto result = co_await stop();
    send(LockFeature::unlockCompleted{result});
}

}  // namespace

Effect<Action> LockFeature::reduce(State& state, const Action& action) {
    if (std::holds_alternative<lockRequested>(action)) {
        // A repeated request is ignored, so lockStartTime keeps the first lock's time and no
        // second blocking call starts.
        if (state.isLocked) {
            return Effect<Action>::none();
        }
        state.isLocked = true;
        state.lockStartTime = dependency<DateKey>()();
        // The client's call is copied into the capture now, so the dependency is read inside
        // reduce, not when the effect runs.
        return Effect<Action>::run([start = dependency<EventTapClientKey>().startBlocking](
                                       Send<Action> send) { return startBlocking(send, start); });
    }
    if (std::holds_alternative<unlockRequested>(action)) {
        if (!state.isLocked) {
            return Effect<Action>::none();
        }
        state.isLocked = false;
        state.lockStartTime.reset();
        return Effect<Action>::run([stop = dependency<EventTapClientKey>().stopBlocking](Send<Action> send) {
            return stopBlocking(send, stop);
        });
    }
    if (const auto* locked = std::get_if<lockCompleted>(&action)) {
        if (!locked->result) {
            fileLog("Lock failed: " + locked->result.error().description(), FileLogLevel::error);
            // The state was set when the lock was requested, so it is undone here to match input
            // that is not blocked.
            state.isLocked = false;
            state.lockStartTime.reset();
        }
        return Effect<Action>::none();
    }
    if (const auto* unlocked = std::get_if<unlockCompleted>(&action)) {
        if (!unlocked->result) {
            fileLog("Unlock failed: " + unlocked->result.error().description(), FileLogLevel::error);
            return Effect<Action>::none();
        }
        return Effect<Action>::send(hideOverlay{});
    }
    return Effect<Action>::none();
}

}  // namespace lumenvale
