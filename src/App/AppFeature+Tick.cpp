/*
 * Runs the locked screen's per-tick work: it counts down a timed lock and starts the unlock at
 * zero, counts idle ticks towards an auto-dim fade, and sends an event-tap health check every
 * fifth tick. The fade reports its starting brightness first and its end last, each tagged with
 * the lock's ID, and both handlers drop reports from another lock or from a lock already
 * unlocking. The health check only logs while blocking and permission hold, and otherwise sends
 * eventTapBecameInactive, which ends the lock.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "App/AppFeature.h"
#include "Clients/EventTapClient.h"
#include "Clients/ScreenClient.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/FileLog.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using Action = AppFeature::Action;

// Counted only on ticks that arrive while locked, so a check runs on every fifth locked tick.
constexpr std::int64_t kHealthCheckInterval = 5;  // ticks

// Whether `idleSeconds` ticks have reached `minutes`, without multiplying: a huge setting must mean
// "never", not an overflow.
bool autoDimIsDue(std::int64_t idleSeconds, std::int64_t minutes) {
    // With minutes 3, idleSeconds 179 gives 2 and is not due, while 180 gives 3 and is; a setting
    // of zero or less is due on the first counted tick.
    return minutes <= 0 || idleSeconds / 60 >= minutes;
}

// Fades the display to the lowest brightness in ten steps, 0.1 s apart; errors of a step are ignored.
Task<> autoDimEffect(Send<Action> send, std::optional<float> recorded, std::uint64_t lockID,
                     ScreenClient screen, std::shared_ptr<Clock> clock) {
    auto read = co_await screen.getBrightness();
    // A failed read falls back to half brightness.
    const float current = read ? read.value() : 0.5f;
    // A brightness recorded by an earlier dim of this lock wins over the present reading, which
    // may already be lowered.
    const float base = recorded ? *recorded : current;
    // Sent before the first step, so an unlock that cuts the fade short still knows which
    // brightness to bring back.
    send(AppFeature::_screenDimmingStarted{base, lockID});
    for (int k = 1; k <= 10; ++k) {
        (void)co_await screen.setBrightness(base * (1.0f - static_cast<float>(k) / 10.0f));
        co_await clock->sleep(100ms);
    }
    send(AppFeature::screenDimmed{base, lockID});
}

Task<> healthCheckEffect(Send<Action> send, EventTapClient eventTap) {
    const bool blocking = eventTap.isBlocking();
    const bool authorized = eventTap.permissionStatus() == EventTapClient::PermissionStatus::authorized;
    const bool tapEnabled = eventTap.isTapEnabled();
    // A tap the OS has disabled is only logged here; the lock stays while blocking and permission
    // both hold.
    if (blocking && authorized) {
        if (!tapEnabled) {
            fileLog("⚠️ Event tap disabled by OS - attempting recovery via recreate",
                    FileLogLevel::warning);
        }
        co_return;
    }
    fileLog(std::string("🚨 Event tap health check FAILED: blocking=") + (blocking ? "true" : "false") +
                ", permission=" + (authorized ? "true" : "false"),
            FileLogLevel::error);
    send(AppFeature::eventTapBecameInactive{});
}

}  // namespace

// Does nothing unless locked, so neither counter advances while unlocked.
Effect<Action> AppFeature::on(State& state, const timerTick&) {
    if (!state.isLocked) {
        return Effect<Action>::none();
    }

    bool healthCheckDue = false;
    if (++state.eventTapCheckCounter >= kHealthCheckInterval) {
        state.eventTapCheckCounter = 0;
        healthCheckDue = true;
    }

    // A missing remaining time means no countdown; the tick that brings it to zero starts the
    // unlock and skips dimming and the health check.
    if (state.remainingTime && *state.remainingTime > 0) {
        *state.remainingTime -= 1;
        if (*state.remainingTime <= 0) {
            // One unlock sequence at a time: a running one ends the lock anyway.
            return state.isUnlocking ? Effect<Action>::none() : startUnlockSequence(state);
        }
    }

    // While the unlock runs, blocking is already off and the brightness is coming back: neither a health
    // check nor a fade may act on it.
    if (state.isUnlocking) {
        return Effect<Action>::none();
    }

    Effect<Action> dim;
    if (state.settings.autoDimEnabled && !state.isScreenDimmed) {
        // Idle time stops counting once the display is dimmed.
        ++state.idleSeconds;
        if (autoDimIsDue(state.idleSeconds, state.settings.autoDimMinutes)) {
            // Tagged with the auto-dim cancel ID so an unlock, a lost tap or termination can stop
            // the fade.
            dim = Effect<Action>::run([recorded = state.originalBrightness, lockID = state.lockID,
                                       screen = dependency<ScreenClientKey>(),
                                       clock = dependency<ContinuousClockKey>()](Send<Action> send) {
                      return autoDimEffect(std::move(send), recorded, lockID, screen, clock);
                  }).cancellable(CancelID::autoDim);
        }
    }

    Effect<Action> healthCheck;
    if (healthCheckDue) {
        healthCheck = Effect<Action>::send(eventTapHealthCheck{});
    }
    return Effect<Action>::merge(std::move(dim), std::move(healthCheck));
}

Effect<Action> AppFeature::on(State& state, const _screenDimmingStarted& action) {
    // Only the first fade of this lock records its start.
    if (action.lockID == state.lockID && state.isLocked && !state.isUnlocking && !state.fadeStartBrightness) {
        state.fadeStartBrightness = action.originalBrightness;
    }
    return Effect<Action>::none();
}

Effect<Action> AppFeature::on(State& state, const screenDimmed& action) {
    if (action.lockID != state.lockID || !state.isLocked || state.isUnlocking) {
        return Effect<Action>::none();  // the fade outlived its lock
    }
    state.isScreenDimmed = true;
    // Keeps the brightness recorded first, which later fades of the same lock reuse as their base.
    if (!state.originalBrightness) {
        state.originalBrightness = action.originalBrightness;
    }
    return Effect<Action>::none();
}

Effect<Action> AppFeature::on(State& state, const eventTapHealthCheck&) {
    // A check that arrives after the lock ended or during the unlock is dropped.
    if (!state.isLocked || state.isUnlocking) {
        return Effect<Action>::none();
    }
    return Effect<Action>::run([eventTap = dependency<EventTapClientKey>()](Send<Action> send) {
        return healthCheckEffect(std::move(send), eventTap);
    });
}

}  // namespace lumenvale
