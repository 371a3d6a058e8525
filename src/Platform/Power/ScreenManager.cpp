/*
 * Runs sleep prevention and backlight control across three serial queues. Client tasks hop onto
 * queue_, which creates power assertions, launches the inhibit child, starts the keep-awake timer
 * on keepAwakeQueue_, registers event observers and then schedules verifications on verifyQueue_.
 * A verification that finds no matching inhibitor posts a repair back to queue_. The keep-awake
 * thread and the event handlers touch only the user-activity ID and the re-wake breaker, each
 * under its own mutex, plus the atomic flag written by setPreventing. releaseAll undoes what
 * preventSleepNow set up, and the destructor also calls it after all three queues have stopped.
 */
#include "Platform/Power/ScreenManager.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>

#include "Platform/Power/QueueAwaiter.h"
#include "Services/FileLog.h"

namespace lumenvale {

namespace {

// Mirrors isPreventingSleep_ so that code off queue_ (screen handlers, wake checks, verification
// repairs) can test it without waiting; only setPreventing writes it.
std::atomic<bool> gSleepPreventionActive{false};

using Done = Result<void, ScreenError>;

Done failure(ScreenError::Kind kind) {
    return Done::failure(ScreenError{kind});
}

std::string statusText(std::int32_t status) {
    return std::to_string(status);
}

std::string idText(std::uint32_t id) {
    return std::to_string(id);
}

// Whole seconds for the child's time limit, never 0 (that would mean no limit to `timeout`).
std::optional<long> wholeSeconds(std::optional<Duration> limit) {
    if (!limit) {
        return std::nullopt;
    }
    const double seconds = std::chrono::duration<double>(*limit).count();
    // A 90.4 s limit gives 91; a zero limit rounds to 0 and max raises it to 1.
    return std::max(1L, static_cast<long>(std::ceil(seconds)));
}

// Upper bound used by checkAssertionLeak; a count above it is logged as a leak, and an equal count
// is not.
constexpr int kMaximumOwnedAssertions = 5;

}  // namespace

bool sleepPreventionActive() {
    return gSleepPreventionActive.load();
}

const std::shared_ptr<ScreenManager>& ScreenManager::shared() {
    // Never destroyed: the manager does nothing at the end of the process.
    static const auto* instance = new std::shared_ptr<ScreenManager>(make(livePowerEnvironment()));
    return *instance;
}

std::shared_ptr<ScreenManager> ScreenManager::make(PowerEnvironment environment, PowerTiming timing) {
    // Built with new because the constructor is private and make_shared cannot reach it; a
    // shared_ptr owner is needed for weak_from_this in setupObservers.
    return std::shared_ptr<ScreenManager>(new ScreenManager(std::move(environment), std::move(timing)));
}

ScreenManager::ScreenManager(PowerEnvironment environment, PowerTiming timing)
    : environment_(std::move(environment)), timing_(std::move(timing)) {}

ScreenManager::~ScreenManager() {
    // All three queues stop before releaseAll, so no queued tick, screen handler or verification
    // can run at the same time as the release.
    keepAwakeQueue_.stop();
    queue_.stop();
    verifyQueue_.stop();
    // The queues are done: what they owned is released here, on the destroying thread.
    if (isPreventingSleep_) {
        releaseAll();
    }
}

// Client operations

Task<Result<void, ScreenError>> ScreenManager::preventSleep(SleepPreventionDuration duration) {
    // The lambda captures this raw, so the manager must outlive the returned task; the lambda's
    // Result becomes the task's result.
    co_return co_await onQueue(queue_, [this, duration] { return preventSleepNow(duration); });
}

Task<Result<void, ScreenError>> ScreenManager::allowSleep() {
    // allowSleepNow cannot fail, so success is reported once queue_ has run it.
    co_await onQueue(queue_, [this] { allowSleepNow(); });
    co_return Done::success();
}

Task<Result<float, ScreenError>> ScreenManager::getBrightness() {
    co_return co_await onQueue(queue_, [this] { return getBrightnessNow(); });
}

Task<Result<void, ScreenError>> ScreenManager::setBrightness(float value) {
    co_return co_await onQueue(queue_, [this, value] { return setBrightnessNow(value); });
}

ScreenManager::Snapshot ScreenManager::snapshot() {
    // Screen events and verifications already started end first; a repair they ask for is then queued
    // ahead of this read.
    keepAwakeQueue_.sync([] {});
    verifyQueue_.sync([] {});
    // The two lock-guarded records are copied under their own locks, because keepAwakeQueue_ work
    // can still write them after the syncs above.
    return queue_.sync([this] {
        Snapshot snapshot;
        snapshot.isPreventingSleep = isPreventingSleep_;
        snapshot.assertionIDs = assertionIDs_;
        snapshot.caffeinateRunning = caffeinateProcess_ && caffeinateProcess_->isRunning();
        // With no child, caffeinateRunning is false and the pid reads 0.
        snapshot.caffeinatePid = caffeinateProcess_ ? caffeinateProcess_->pid() : 0;
        snapshot.keepAwakeTimerActive = activityTimer_.isPending();
        snapshot.sleepDisablePending = sleepDisableTask_.isPending();
        // Gives 0 to 3, depending on how many of the three observer tokens are active.
        snapshot.observerCount = static_cast<int>(wakeObserver_.isActive()) +
                                 static_cast<int>(screensSleepObserver_.isActive()) +
                                 static_cast<int>(screensWakeObserver_.isActive());
        {
            std::lock_guard lock(userActivityLock_);
            snapshot.userActivityAssertionID = userActivityAssertionID_;
        }
        {
            std::lock_guard lock(rewakeBreakerLock_);
            snapshot.breakerTripped = rewakeBreaker_.tripped;
        }
        return snapshot;
    });
}

// Sleep prevention, on the manager's thread

Result<void, ScreenError> ScreenManager::preventSleepNow(SleepPreventionDuration duration) {
    // A second preventSleep replaces the earlier setup rather than stacking more assertions and
    // children.
    if (isPreventingSleep_) {
        releaseAll();
    }
    // Each step logs its own failure and carries on, so partial success is accepted.
    createAssertions();
    startCaffeinate(duration);
    startKeepAwakeTimer();
    setupObservers();

    // Prevention counts as on if at least one assertion is held or the child is running. For
    // example, every assertion failing while the child runs still succeeds.
    if (assertionIDs_.empty() && !(caffeinateProcess_ && caffeinateProcess_->isRunning())) {
        fileLog("All sleep prevention methods failed", FileLogLevel::error);
        // Nothing counts as active, so no allowSleep would reach what this call started.
        activityTimer_.cancel();
        releaseUserActivityAssertion();
        removeObservers();
        caffeinateProcess_.reset();
        return failure(ScreenError::Kind::preventSleepFailed);
    }
    setPreventing(true);

    // The previous timed disable is cancelled first, so an earlier, shorter limit cannot end this
    // session.
    sleepDisableTask_.cancel();
    // When durationOf gives no limit, only allowSleep or the destructor ends prevention.
    if (auto limit = timing_.durationOf(duration)) {
        sleepDisableTask_ = queue_.postAfter(*limit, [this] { allowSleepNow(); });
    }
    verifyAssertions();
    // One verification runs now, then one per follow-up delay. Each delayed one rechecks
    // isPreventingSleep_ on queue_, so it does nothing after a release.
    scheduleFollowUpVerifications();
    return Done::success();
}

void ScreenManager::createAssertions() {
    // Each kind is tried once. An absent kind is skipped silently, a failure is logged, and only
    // the IDs actually made are kept for releaseAll.
    for (PowerAssertionKind kind : kPowerAssertionKinds) {
        const AssertionAttempt attempt = environment_.createAssertion(kind);
        switch (attempt.outcome) {
            case AssertionAttempt::Outcome::made:
                assertionIDs_.push_back(attempt.id);
                break;
            case AssertionAttempt::Outcome::failed:
                fileLog("   " + std::string(label(kind)) + " - failed (error: " + statusText(attempt.status) +
                            ")",
                        FileLogLevel::error);
                break;
            case AssertionAttempt::Outcome::absent:
                break;
        }
    }
}

void ScreenManager::startCaffeinate(SleepPreventionDuration duration) {
    launchCaffeinate(timing_.durationOf(duration), "Failed to start caffeinate: ");
}

void ScreenManager::restartCaffeinate() {
    // The repair relaunch gets no time limit; a pending sleepDisableTask_ still ends prevention
    // when a duration was set.
    launchCaffeinate(std::nullopt, "Failed to restart caffeinate: ");
}

void ScreenManager::launchCaffeinate(std::optional<Duration> limit, const char* failureLine) {
    // Stopping first keeps at most one child. On failure caffeinateProcess_ stays empty, which
    // preventSleepNow and recoverSleepPrevention treat as not running.
    stopCaffeinate();
    // Passes this process's pid so the child can follow its lifetime; wholeSeconds turns the
    // optional limit into whole seconds or no limit.
    auto started = environment_.startProcess(inhibitChildArguments(
        environment_.inhibitProgram, static_cast<long>(::getpid()), wholeSeconds(limit)));
    if (!started) {
        fileLog(failureLine + started.error(), FileLogLevel::error);
        return;
    }
    caffeinateProcess_ = std::move(started.value());
}

void ScreenManager::stopCaffeinate() {
    // Destroying a running child asks it to terminate without waiting for it.
    caffeinateProcess_.reset();
}

void ScreenManager::startKeepAwakeTimer() {
    // Cancelled before reassigning so that only one repeating timer exists.
    activityTimer_.cancel();
    activityTimer_ =
        keepAwakeQueue_.scheduleRepeating(timing_.keepAwakeInterval, [this] { keepAwakeTick(); });
}

void ScreenManager::scheduleFollowUpVerifications() {
    for (Duration delay : timing_.followUpVerifications) {
        // These are detached rather than stored, so allowSleepNow cannot cancel them; the flag
        // check inside makes a late one do nothing.
        queue_
            .postAfter(delay,
                       [this] {
                           if (isPreventingSleep_) {
                               verifyAssertions();
                           }
                       })
            .detach();
    }
}

void ScreenManager::allowSleepNow() {
    // Cancelled first so that a pending timed disable cannot trigger a second release later.
    sleepDisableTask_.cancel();
    if (isPreventingSleep_) {
        releaseAll();
    } else {
        fileLog("Sleep prevention already disabled", FileLogLevel::warning);
    }
}

void ScreenManager::releaseAll() {
    // A failed release is only logged; the ID is still dropped by the clear below and is never
    // retried.
    for (std::uint32_t id : assertionIDs_) {
        if (const std::int32_t status = environment_.releaseAssertion(id); status != 0) {
            fileLog(
                "   Failed to release assertion ID: " + idText(id) + " (error: " + statusText(status) + ")",
                FileLogLevel::error);
        }
    }
    assertionIDs_.clear();
    stopCaffeinate();
    activityTimer_.cancel();
    releaseUserActivityAssertion();
    removeObservers();
    setPreventing(false);
    // Runs on verifyQueue_, so the count is read after the releases above have been made.
    checkAssertionLeak("after release");
}

// Repairs only what is missing: assertions are recreated only when none are held, and the child is
// relaunched only if it is not running.
void ScreenManager::recoverSleepPrevention() {
    if (assertionIDs_.empty()) {
        createAssertions();
    }
    if (!(caffeinateProcess_ && caffeinateProcess_->isRunning())) {
        restartCaffeinate();
    }
}

void ScreenManager::setupObservers() {
    // Clearing first means a repeated setup never leaves duplicate observers.
    removeObservers();
    // Events arrive on the main thread; the screen handlers ask logind about the lid and talk to the X
    // server, so they run on the keep-awake thread instead, which is stopped before the manager goes.
    std::weak_ptr<ScreenManager> weak = weak_from_this();
    // Wraps a member handler so that the observer holds only a weak reference. If the manager is
    // gone the event is dropped; otherwise the handler is posted to keepAwakeQueue_ with a raw
    // pointer, which stays valid because the destructor stops that queue first.
    auto onKeepAwakeQueue = [weak](void (ScreenManager::*handler)()) {
        return [weak, handler] {
            if (auto manager = weak.lock()) {
                manager->keepAwakeQueue_.post([raw = manager.get(), handler] { (raw->*handler)(); });
            }
        };
    };
    // handleDidWake only posts delayed work to queue_, so it runs directly on the event's thread.
    wakeObserver_ = environment_.events->observe(PowerEvent::systemDidWake, [weak] {
        if (auto manager = weak.lock()) {
            manager->handleDidWake();
        }
    });
    {
        // Rearmed before the screen observers start, so a trip or sleep history from an earlier
        // session cannot suppress re-waking.
        std::lock_guard lock(rewakeBreakerLock_);
        rewakeBreaker_.rearm();
    }
    screensSleepObserver_ = environment_.events->observe(
        PowerEvent::screensDidSleep, onKeepAwakeQueue(&ScreenManager::handleScreensDidSleep));
    screensWakeObserver_ = environment_.events->observe(
        PowerEvent::screensDidWake, onKeepAwakeQueue(&ScreenManager::handleScreensDidWake));
}

void ScreenManager::removeObservers() {
    wakeObserver_.cancel();
    screensSleepObserver_.cancel();
    screensWakeObserver_.cancel();
}

void ScreenManager::setPreventing(bool preventing) {
    // Both are written together: queue_ code reads the plain field, and other threads read the
    // atomic.
    isPreventingSleep_ = preventing;
    gSleepPreventionActive.store(preventing);
}

// Verification, on its own thread

void ScreenManager::verifyAssertions() {
    // Returns at once. The capture of this stays valid because the destructor stops verifyQueue_
    // before members go.
    verifyQueue_.post([this] { runVerification(); });
}

void ScreenManager::runVerification() {
    auto listing = environment_.listInhibitors();
    if (!listing) {
        fileLog("Could not verify assertions: " + listing.error(), FileLogLevel::warning);
        return;
    }
    // Already on verifyQueue_, so the leak check runs inline.
    checkAssertionLeak("periodic verification");
    for (const InhibitorInfo& inhibitor : listing.value()) {
        // Any inhibitor whose why text contains kPowerAssertionName counts as ours; one match ends
        // the check with nothing to repair.
        if (inhibitor.why.find(kPowerAssertionName) != std::string::npos) {
            return;
        }
    }
    fileLog("⚠️ Lumenvale assertion not found in pmset output", FileLogLevel::warning);
    // The repair goes to queue_, which owns the assertions and the child. The flag is rechecked
    // there because allowSleep may have run in between.
    queue_.post([this] {
        if (sleepPreventionActive()) {
            recoverSleepPrevention();
        }
    });
}

void ScreenManager::checkAssertionLeak(const std::string& context) {
    // context is captured by value, so a posted check does not depend on the caller's string.
    auto check = [this, context] {
        const int count = environment_.ownedPowerAssertionCount();
        if (count > kMaximumOwnedAssertions) {
            fileLog("🚨 ASSERTION LEAK (" + context + "): this process owns " + std::to_string(count) +
                        " power assertions, expected ≤ " + std::to_string(kMaximumOwnedAssertions),
                    FileLogLevel::error);
        }
    };
    // Checking isCurrent keeps runVerification from posting to its own queue; from any other
    // thread the check is queued and the caller does not wait.
    if (verifyQueue_.isCurrent()) {
        check();
    } else {
        verifyQueue_.post(check);
    }
}

// Keep-awake activity, system events and the re-wake breaker

bool ScreenManager::lidBlocksWake() const {
    const std::optional<bool> closed = environment_.lidClosed();
    // An unknown lid state counts as open. A closed lid blocks wake only without an external
    // display: closed plus external gives false.
    return closed.value_or(false) && !environment_.externalDisplayConnected();
}

void ScreenManager::keepAwakeTick() {
    const bool lidBlocks = lidBlocksWake();
    bool tripped = false;
    {
        std::lock_guard lock(rewakeBreakerLock_);
        tripped = rewakeBreaker_.tripped;
    }
    // A tripped breaker stops the periodic activity as well as the per-sleep re-wake.
    if (!lidBlocks && !tripped) {
        declareKeepAwakeActivity();
    }
}

void ScreenManager::declareKeepAwakeActivity() {
    // Rechecked here so that every caller gets the lid guard, including direct calls through the
    // public method.
    if (lidBlocksWake()) {
        return;
    }
    std::lock_guard lock(userActivityLock_);
    const std::uint32_t previous = userActivityAssertionID_;
    // id goes in holding the previous ID and may come back changed; a returned 0 leaves the stored
    // ID untouched.
    std::uint32_t id = previous;
    if (const std::int32_t status = environment_.declareUserActivity(id); status != 0) {
        fileLog("IOPMAssertionDeclareUserActivity failed (error: " + statusText(status) + ")",
                FileLogLevel::warning);
        return;
    }
    if (id == 0) {
        return;
    }
    userActivityAssertionID_ = id;
    // When a new ID replaces an old one, the old one is released so that only one is held. For
    // example, previous 7 and new 9 releases 7. A failure only warns.
    if (previous != 0 && previous != id) {
        if (const std::int32_t status = environment_.releaseAssertion(previous); status != 0) {
            fileLog("Failed to release superseded user-activity assertion ID: " + idText(previous) +
                        " (error: " + statusText(status) + ")",
                    FileLogLevel::warning);
        }
    }
}

void ScreenManager::releaseUserActivityAssertion() {
    std::lock_guard lock(userActivityLock_);
    if (userActivityAssertionID_ == 0) {
        return;
    }
    // Zeroed before the release, so a failed release is not retried later.
    const std::uint32_t id = std::exchange(userActivityAssertionID_, 0);
    if (const std::int32_t status = environment_.releaseAssertion(id); status != 0) {
        fileLog("   Failed to release user-activity assertion ID: " + idText(id) +
                    " (error: " + statusText(status) + ")",
                FileLogLevel::error);
    }
}

void ScreenManager::handleDidWake() {
    // Waits wakeVerificationDelay, then verifies only if prevention is still on at that moment.
    queue_
        .postAfter(timing_.wakeVerificationDelay,
                   [this] {
                       if (sleepPreventionActive()) {
                           verifyAssertions();
                       }
                   })
        .detach();
}

void ScreenManager::handleScreensDidSleep() {
    // Reads the atomic because this handler runs on keepAwakeQueue_, not queue_.
    if (!sleepPreventionActive()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const bool lidBlocks = lidBlocksWake();
    RewakeDecision decision = RewakeDecision::rewake;
    {
        std::lock_guard lock(rewakeBreakerLock_);
        decision = rewakeBreaker_.recordScreenSleep(now, lidBlocks);
    }
    // Only rewake declares activity; lidBlocked and alreadyTripped do nothing, and tripped only
    // logs.
    if (decision == RewakeDecision::rewake) {
        declareKeepAwakeActivity();
    } else if (decision == RewakeDecision::tripped) {
        // Settings are reread under the lock for the message; with the defaults it reads more than
        // 3x within 120s.
        int threshold = 0;
        double window = 0;
        {
            std::lock_guard lock(rewakeBreakerLock_);
            threshold = rewakeBreaker_.threshold;
            window = rewakeBreaker_.windowSeconds;
        }
        fileLog("Display re-wake loop detected: displays forced dark more than " + std::to_string(threshold) +
                    "x within " + std::to_string(static_cast<long>(window)) +
                    "s - re-wake suspended until screens wake on their own or prevention is re-enabled",
                FileLogLevel::warning);
    }
}

void ScreenManager::handleScreensDidWake() {
    // A screen wake while tripped rearms the breaker so re-waking resumes; when not tripped, the
    // sleep history is kept.
    bool wasTripped = false;
    {
        std::lock_guard lock(rewakeBreakerLock_);
        wasTripped = rewakeBreaker_.tripped;
        if (wasTripped) {
            rewakeBreaker_.rearm();
        }
    }
    if (wasTripped) {
        fileLog("Displays woke - display re-wake breaker re-armed", FileLogLevel::warning);
    }
}

// Brightness

Result<float, ScreenError> ScreenManager::getBrightnessNow() {
    // A missing display is a failure, unlike a failed backlight read below.
    if (!environment_.mainDisplayPresent()) {
        fileLog("Main display ID is null", FileLogLevel::warning);
        return Result<float, ScreenError>::failure(ScreenError{ScreenError::Kind::brightnessGetFailed});
    }
    auto device = environment_.readBacklight();
    if (!device) {
        fileLog("Failed to get brightness (error: " + statusText(device.error()) + "), using default 0.5",
                FileLogLevel::warning);
        fileLog("   This is normal for external displays or unsupported hardware", FileLogLevel::warning);
        // An unreadable backlight is not an error to the caller, who receives 0.5.
        return 0.5f;
    }
    return device.value().level();
}

Result<void, ScreenError> ScreenManager::setBrightnessNow(float value) {
    if (!environment_.mainDisplayPresent()) {
        fileLog("Main display ID is null", FileLogLevel::warning);
        return failure(ScreenError::Kind::brightnessSetFailed);
    }
    // Clamped first so that the log line and the raw value written use the same number.
    const float clamped = clampBrightness(value);
    auto device = environment_.readBacklight();
    // A failed read passes its status through, so read and write failures both land in the single
    // check below.
    const std::int32_t status =
        device ? environment_.writeBacklight(device.value().name, device.value().rawValue(clamped))
               : device.error();
    if (status != 0) {
        fileLog("Failed to set brightness to " + shortestDecimal(clamped) + " (error: " + statusText(status) +
                    ")",
                FileLogLevel::warning);
        return failure(ScreenError::Kind::brightnessSetFailed);
    }
    return Done::success();
}

bool ScreenManager::isBrightnessControlAvailable() const {
    if (!environment_.mainDisplayPresent()) {
        fileLog("Main display ID is null", FileLogLevel::warning);
        return false;
    }
    // Needs a display and a readable backlight; there is no 0.5 fallback here, unlike
    // getBrightness.
    return static_cast<bool>(environment_.readBacklight());
}

}  // namespace lumenvale
