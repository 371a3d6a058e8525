#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Clients/ScreenClient.h"
#include "Models/SleepPreventionDuration.h"
#include "Platform/Power/ChildProcess.h"
#include "Platform/Power/PowerEnvironment.h"
#include "Platform/Power/RewakeBreaker.h"
#include "Platform/Power/SerialQueue.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Result.h"
#include "Runtime/Task.h"

namespace lumenvale {

// Whether sleep prevention is active, readable from any thread without waiting for the manager.
bool sleepPreventionActive();

// Keeps the machine and its displays awake, and reads and sets the backlight.
//
// The state below has one owner: the manager's worker thread (`queue_`). Every operation runs there, one
// at a time and in the order asked. The keep-awake timer and the screen-event handlers run on a thread of
// their own and touch only the two lock-guarded records. Reading logind's inhibitor list (the
// verification and the leak check) runs on a third thread so that a slow logind never delays an
// allowSleep: the unlock waits for it. No D-Bus call runs on the main thread.
class ScreenManager : public std::enable_shared_from_this<ScreenManager> {
public:
    // Created on first use with the live environment and kept until the process ends; it does nothing at
    // exit (the keep-awake child ends with our process).
    static const std::shared_ptr<ScreenManager>& shared();
    static std::shared_ptr<ScreenManager> make(PowerEnvironment environment,
                                               PowerTiming timing = PowerTiming::standard());
    ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Asynchronous operations; each runs on the manager's thread and resumes the caller on the main
    // executor. The manager must outlive the tasks it hands out (the shared one lives for ever).
    Task<Result<void, ScreenError>> preventSleep(SleepPreventionDuration duration);
    Task<Result<void, ScreenError>> allowSleep();
    Task<Result<float, ScreenError>> getBrightness();
    Task<Result<void, ScreenError>> setBrightness(float value);
    // On the caller's thread, without the manager's thread.
    bool isBrightnessControlAvailable() const;

    // Starts one verification; it runs on its own and repairs what is missing.
    void verifyAssertions();

    // The event handlers and the timer's handler; callable from any thread.
    void keepAwakeTick();
    void declareKeepAwakeActivity();
    void handleDidWake();
    void handleScreensDidSleep();
    void handleScreensDidWake();
    void checkAssertionLeak(const std::string& context);

    // What the manager holds, read on its thread once the screen events and verifications already started
    // have been handled.
    struct Snapshot {
        bool isPreventingSleep = false;
        std::vector<std::uint32_t> assertionIDs;
        bool caffeinateRunning = false;
        long caffeinatePid = 0;
        bool keepAwakeTimerActive = false;
        bool sleepDisablePending = false;
        int observerCount = 0;
        std::uint32_t userActivityAssertionID = 0;
        bool breakerTripped = false;
    };
    Snapshot snapshot();

private:
    ScreenManager(PowerEnvironment environment, PowerTiming timing);

    // On `queue_` only.
    Result<void, ScreenError> preventSleepNow(SleepPreventionDuration duration);
    void createAssertions();
    void startCaffeinate(SleepPreventionDuration duration);
    void launchCaffeinate(std::optional<Duration> limit, const char* failureLine);
    void stopCaffeinate();
    void startKeepAwakeTimer();
    void scheduleFollowUpVerifications();
    void allowSleepNow();
    void releaseAll();
    void recoverSleepPrevention();
    void restartCaffeinate();
    void setupObservers();
    void removeObservers();
    void setPreventing(bool preventing);
    Result<float, ScreenError> getBrightnessNow();
    Result<void, ScreenError> setBrightnessNow(float value);

    // On `verifyQueue_` only.
    void runVerification();

    // From any thread; the two locks below.

    bool lidBlocksWake() const;
    void releaseUserActivityAssertion();

    const PowerEnvironment environment_;
    const PowerTiming timing_;

    std::vector<std::uint32_t> assertionIDs_;
    bool isPreventingSleep_ = false;
    // The keep-awake child: systemd-inhibit holding idle and sleep while `tail` waits for our pid.
    std::unique_ptr<ChildProcess> caffeinateProcess_;
    ScheduledWork activityTimer_;
    ScheduledWork sleepDisableTask_;
    ObserverToken wakeObserver_;
    ObserverToken screensSleepObserver_;
    ObserverToken screensWakeObserver_;

    // Never held together.
    std::mutex userActivityLock_;
    std::uint32_t userActivityAssertionID_ = 0;
    mutable std::mutex rewakeBreakerLock_;
    RewakeBreaker rewakeBreaker_;

    // Stopped (and joined) at the start of the destructor, before the state their work touches goes.
    SerialQueue queue_{"com.emberlane.lumenvale.screenmanager"};
    SerialQueue keepAwakeQueue_{"com.emberlane.lumenvale.keepawake"};
    SerialQueue verifyQueue_{"com.emberlane.lumenvale.verify"};
};

}  // namespace lumenvale
