/*
 * Unit tests for ScreenManager against FakeSystem, an in-memory PowerEnvironment. Its functions
 * record every call and return configured results under one mutex, and FakeChild plays the
 * keep-awake process. fastTiming shrinks durations and hands the periodic tick to the tests, which
 * call keepAwakeTick, verifyAssertions, checkAssertionLeak and handleDidWake directly. Tests post
 * PowerEvents to the shared events object and call manager->snapshot both to read state and to
 * wait for queued work. A standalone test drives RewakeBreaker on its own clock to check the
 * sliding two-minute window.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Power/ScreenManager.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/Spawn.h"
#include "support/HandOver.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;

// A child that runs until the manager drops it (or the test says it died).
class FakeChild final : public ChildProcess {
public:
    // running is shared with FakeSystem::childRunning. The test can mark the child dead through
    // it, and see when the manager drops it.
    FakeChild(std::shared_ptr<std::atomic<bool>> running, pid_t pid)
        : running_(std::move(running)), pid_(pid) {}
    // Dropping the child, as the manager does on release, marks it stopped through the shared
    // flag.
    ~FakeChild() override { running_->store(false); }
    bool isRunning() override { return running_->load(); }
    pid_t pid() const override { return pid_; }

private:
    std::shared_ptr<std::atomic<bool>> running_;
    pid_t pid_;
};

// The system as the manager sees it. The manager calls it from its own threads, so every field is read and
// written under the lock.
struct FakeSystem : std::enable_shared_from_this<FakeSystem> {
    // mutable so the const read helper can lock it.
    mutable std::mutex mutex;
    // Assertions: a kind with a status here fails with it; the others are made.
    std::map<PowerAssertionKind, std::int32_t> failingKinds;
    // IDs of assertions made and not yet released; allowSleep is expected to empty it.
    std::set<std::uint32_t> held;
    // Shared by assertions and child starts, so tests can check the order of releases against new
    // makes.
    std::vector<std::string> journal;  // "make <id>", "release <id>", "start child", in order
    int createCalls = 0;
    // IDs start at 100 and only grow, so the first prevention of four kinds gets 100 to 103 and
    // the next gets 104 to 107.
    std::uint32_t nextId = 100;
    // A release of an id listed here still removes it from held and journals it, but returns the
    // given status.
    std::map<std::uint32_t, std::int32_t> failingReleases;

    // nullopt means the lid state could not be read; one test expects that to count as open.
    std::optional<bool> lidClosed = false;
    bool externalDisplay = false;
    int declarations = 0;
    std::int32_t declareStatus = 0;
    // The first user-activity id handed out. An id already set is kept unless
    // newActivityIdEachTime is true.
    std::uint32_t nextActivityId = 7;
    bool newActivityIdEachTime = false;

    // When set, listInhibitors fails with this message instead of returning rows.
    std::optional<std::string> listingError;
    // Controls whether the listing includes the sleep row under kPowerAssertionName; the child's
    // idle:sleep row is always listed.
    bool listingHasName = true;
    int listings = 0;
    // The value ownedPowerAssertionCount returns, for the leak check.
    int ownedCount = 2;

    // false makes startProcess fail as if the program were missing; the arguments are still
    // recorded.
    bool childStarts = true;
    std::vector<std::vector<std::string>> childArguments;
    // The flag of the most recently started child, replaced on each start.
    std::shared_ptr<std::atomic<bool>> childRunning;

    std::shared_ptr<PowerEvents> events = PowerEvents::make();

    template <class T>
    T read(const T FakeSystem::*field) const {
        std::lock_guard lock(mutex);
        return this->*field;
    }

    PowerEnvironment environment() {
        // Each lambda holds a shared_ptr to this, so the fake outlives the manager's use of the
        // environment. shared_from_this requires FakeSystem to be owned by a shared_ptr.
        auto self = shared_from_this();
        PowerEnvironment environment;
        environment.createAssertion = [self](PowerAssertionKind kind) {
            std::lock_guard lock(self->mutex);
            ++self->createCalls;
            // A failing kind still counts in createCalls, but it consumes no id and is not
            // journalled.
            if (auto failing = self->failingKinds.find(kind); failing != self->failingKinds.end()) {
                return AssertionAttempt::failed(failing->second);
            }
            const std::uint32_t id = self->nextId++;
            self->held.insert(id);
            self->journal.push_back("make " + std::to_string(id));
            return AssertionAttempt::made(id);
        };
        environment.releaseAssertion = [self](std::uint32_t id) -> std::int32_t {
            std::lock_guard lock(self->mutex);
            self->held.erase(id);
            self->journal.push_back("release " + std::to_string(id));
            auto failing = self->failingReleases.find(id);
            return failing == self->failingReleases.end() ? 0 : failing->second;
        };
        environment.lidClosed = [self] {
            std::lock_guard lock(self->mutex);
            return self->lidClosed;
        };
        environment.externalDisplayConnected = [self] {
            std::lock_guard lock(self->mutex);
            return self->externalDisplay;
        };
        environment.declareUserActivity = [self](std::uint32_t& id) -> std::int32_t {
            std::lock_guard lock(self->mutex);
            ++self->declarations;
            if (self->declareStatus != 0) {
                return self->declareStatus;
            }
            // The id is passed by reference: 0 asks for a new one, and a nonzero id is kept unless
            // every call is told to hand out a fresh one.
            if (id == 0 || self->newActivityIdEachTime) {
                id = self->nextActivityId++;
            }
            return 0;
        };
        environment.listInhibitors = [self]() -> Result<std::vector<InhibitorInfo>, std::string> {
            std::lock_guard lock(self->mutex);
            ++self->listings;
            if (self->listingError) {
                return Result<std::vector<InhibitorInfo>, std::string>::failure(*self->listingError);
            }
            // Rows are what, who, why, mode.
            std::vector<InhibitorInfo> rows{
                {"idle:sleep", "Lumenvale", "Lumenvale keep-awake process", "block"}};
            if (self->listingHasName) {
                rows.push_back({"sleep", "Lumenvale", std::string(kPowerAssertionName), "block"});
            }
            return rows;
        };
        environment.ownedPowerAssertionCount = [self] {
            std::lock_guard lock(self->mutex);
            return self->ownedCount;
        };
        environment.startProcess = [self](const std::vector<std::string>& arguments)
            -> Result<std::unique_ptr<ChildProcess>, std::string> {
            std::lock_guard lock(self->mutex);
            self->childArguments.push_back(arguments);
            if (!self->childStarts) {
                return Result<std::unique_ptr<ChildProcess>, std::string>::failure(
                    "No such file or directory");
            }
            self->journal.push_back("start child");
            self->childRunning = std::make_shared<std::atomic<bool>>(true);
            // The pid is 4000 plus the number of start attempts, failures included, for example
            // 4001 for the first, so each child has a distinct pid.
            return std::unique_ptr<ChildProcess>(std::make_unique<FakeChild>(
                self->childRunning, 4000 + static_cast<pid_t>(self->childArguments.size())));
        };
        environment.inhibitProgram = "/usr/bin/systemd-inhibit";
        environment.mainDisplayPresent = [] {
            return true;
        };
        // No backlight at all: reads fail with -ENOENT and writes return it.
        environment.readBacklight = [] {
            return Result<BacklightDevice, int>::failure(-ENOENT);
        };
        environment.writeBacklight = [](const std::string&, std::uint32_t) {
            return -ENOENT;
        };
        environment.events = events;
        return environment;
    }
};

PowerTiming fastTiming() {
    PowerTiming timing;
    timing.keepAwakeInterval = 1h;  // the tests call keepAwakeTick themselves
    // Empty, so no follow-up verifications are scheduled after the first one.
    timing.followUpVerifications = {};
    timing.wakeVerificationDelay = 20ms;
    // minutes5 becomes 500 ms and minutes10 300 ms. Every other finite duration becomes an hour,
    // so it never ends during a test.
    timing.durationOf = [](SleepPreventionDuration duration) -> std::optional<Duration> {
        switch (duration) {
            case SleepPreventionDuration::indefinitely:
                return std::nullopt;
            case SleepPreventionDuration::minutes5:
                return 500ms;
            case SleepPreventionDuration::minutes10:
                return 300ms;
            default:
                return 1h;
        }
    };
    return timing;
}

template <class T>
T await(Task<T> task) {
    auto executor = std::make_shared<ManualExecutor>();
    std::optional<T> result;
    TaskHandle handle = spawn(executor, testing::handOver(std::move(task)),
                              [&result](T value) { result.emplace(std::move(value)); });
    // Here runUntilIdle must also return true within 5 s, or the test fails even if a result
    // arrived.
    EXPECT_TRUE(executor->runUntilIdle(5s));
    if (!result) {
        ADD_FAILURE() << "the task did not finish";
        std::abort();
    }
    return std::move(*result);
}

// Polls every 5 ms without pumping any event loop, since the fake delivers everything through
// direct calls and posted PowerEvents.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience = 3s) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Keeps every line whose level is neither debug nor info.
std::vector<LogCapture::Line> problems(const LogCapture& logs) {
    std::vector<LogCapture::Line> found;
    for (const auto& line : logs.lines()) {
        if (line.level != FileLogLevel::debug && line.level != FileLogLevel::info) {
            found.push_back(line);
        }
    }
    return found;
}

class ScreenManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
    LogCapture logs;
    // Declared after system and logs, and members initialise in declaration order, so both exist
    // when the manager is made and the capture sees its first line.
    std::shared_ptr<ScreenManager> manager = ScreenManager::make(system->environment(), fastTiming());

    Result<void, ScreenError> prevent(SleepPreventionDuration duration) {
        return await(manager->preventSleep(duration));
    }
    // An ASSERT in this void helper ends only the helper, not the calling test.
    void allow() { ASSERT_TRUE(await(manager->allowSleep()).ok()); }
};

TEST_F(ScreenManagerTest, HoldsEveryMethodUntilAllowSleepReleasesThemAll) {
    ASSERT_TRUE(prevent(SleepPreventionDuration::indefinitely).ok());

    auto held = manager->snapshot();
    EXPECT_TRUE(held.isPreventingSleep);
    EXPECT_TRUE(sleepPreventionActive());
    // Four assertions, one per kind, with ids from 100 upward.
    EXPECT_EQ(held.assertionIDs, (std::vector<std::uint32_t>{100, 101, 102, 103}));
    EXPECT_TRUE(held.caffeinateRunning);
    EXPECT_TRUE(held.keepAwakeTimerActive);
    EXPECT_EQ(held.observerCount, 3);
    EXPECT_FALSE(held.sleepDisablePending);
    // An indefinite prevention starts the child with no limit, and only once.
    EXPECT_EQ(system->read(&FakeSystem::childArguments),
              (std::vector<std::vector<std::string>>{
                  inhibitChildArguments("/usr/bin/systemd-inhibit", ::getpid(), std::nullopt)}));
    manager->keepAwakeTick();
    // The first tick declares user activity with id 0 and receives 7 from the fake.
    EXPECT_EQ(manager->snapshot().userActivityAssertionID, 7u);
    EXPECT_EQ(system->read(&FakeSystem::listings), 1) << "the first verification runs at once";

    allow();
    auto released = manager->snapshot();
    EXPECT_FALSE(released.isPreventingSleep);
    EXPECT_FALSE(sleepPreventionActive());
    EXPECT_TRUE(released.assertionIDs.empty());
    EXPECT_TRUE(system->read(&FakeSystem::held).empty());
    // The flag going false shows the manager destroyed its FakeChild.
    EXPECT_FALSE(system->read(&FakeSystem::childRunning)->load());
    EXPECT_FALSE(released.keepAwakeTimerActive);
    EXPECT_EQ(released.observerCount, 0);
    EXPECT_EQ(released.userActivityAssertionID, 0u);
    // allowSleep must unregister every observer it added to the shared events object.
    EXPECT_EQ(system->events->observerCount(), 0u);
    EXPECT_TRUE(problems(logs).empty()) << logs;
}

TEST_F(ScreenManagerTest, FiniteDurationLimitsTheChildAndEndsPreventionByItself) {
    ASSERT_TRUE(prevent(SleepPreventionDuration::minutes10).ok());
    EXPECT_TRUE(manager->snapshot().sleepDisablePending);
    // minutes10 becomes 300 ms in fastTiming, and the child is expected to receive a limit of 1
    // for it.
    EXPECT_EQ(system->read(&FakeSystem::childArguments).at(0),
              inhibitChildArguments("/usr/bin/systemd-inhibit", ::getpid(), 1L));

    EXPECT_TRUE(eventually([&] { return !sleepPreventionActive(); }));
    EXPECT_TRUE(system->read(&FakeSystem::held).empty());
    EXPECT_FALSE(manager->snapshot().sleepDisablePending);
    // That warning is what a second disable logs, so its absence shows the timed end ran once.
    EXPECT_FALSE(logs.contains("Sleep prevention already disabled")) << logs;
}

TEST_F(ScreenManagerTest, NewPreventSleepReleasesTheRunningOneFirstAndDropsItsEnd) {
    ASSERT_TRUE(prevent(SleepPreventionDuration::minutes5).ok());
    const auto firstChild = system->read(&FakeSystem::childRunning);
    ASSERT_TRUE(prevent(SleepPreventionDuration::indefinitely).ok());

    // The first child was dropped as part of the second preventSleep.
    EXPECT_FALSE(firstChild->load());
    // All four old assertions are released before any new one is made, and the old child before
    // the new one starts.
    EXPECT_EQ(system->read(&FakeSystem::journal),
              (std::vector<std::string>{"make 100", "make 101", "make 102", "make 103", "start child",
                                        "release 100", "release 101", "release 102", "release 103",
                                        "make 104", "make 105", "make 106", "make 107", "start child"}));
    EXPECT_FALSE(manager->snapshot().sleepDisablePending);

    // Past the first call's five "minutes": the replacement is still in force.
    std::this_thread::sleep_for(700ms);
    const auto held = manager->snapshot();
    EXPECT_TRUE(held.isPreventingSleep);
    EXPECT_EQ(held.assertionIDs, (std::vector<std::uint32_t>{104, 105, 106, 107}));
    EXPECT_TRUE(held.caffeinateRunning);
}

TEST_F(ScreenManagerTest, ChildAloneIsEnoughAndTheVerificationRetriesTheAssertions) {
    {
        std::lock_guard lock(system->mutex);
        // Every assertion kind fails with -EACCES and the listing lacks our name, so only the
        // child holds.
        for (PowerAssertionKind kind : kPowerAssertionKinds) {
            system->failingKinds[kind] = -EACCES;
        }
        system->listingHasName = false;
    }
    ASSERT_TRUE(prevent(SleepPreventionDuration::indefinitely).ok());
    EXPECT_TRUE(sleepPreventionActive());

    const std::vector<LogCapture::Line> expected{
        {FileLogLevel::error, "   NoDisplaySleep - failed (error: -13)"},
        {FileLogLevel::error, "   NoIdleSleep - failed (error: -13)"},
        {FileLogLevel::error, "   PreventUserIdleDisplaySleep - failed (error: -13)"},
        {FileLogLevel::error, "   PreventUserIdleSystemSleep - failed (error: -13)"},
    };
    // Eight create calls: four at the start, and four more when the verification retries after not
    // finding the name.
    EXPECT_TRUE(eventually([&] { return system->read(&FakeSystem::createCalls) == 8; })) << logs;
    manager->snapshot();
    auto lines = logs.lines();
    ASSERT_GE(lines.size(), 5u) << logs;
    // The four failure lines come first, in kind order, and then the warning about the missing
    // name.
    EXPECT_EQ(std::vector<LogCapture::Line>(lines.begin(), lines.begin() + 4), expected);
    EXPECT_EQ(lines[4], (LogCapture::Line{FileLogLevel::warning,
                                          "⚠️ Lumenvale assertion not found in pmset output"}));
    EXPECT_EQ(system->read(&FakeSystem::childArguments).size(), 1u) << "the child was still running";
}

TEST_F(ScreenManagerTest, FailsWhenNothingHoldsAndLeavesNothingBehind) {
    {
        std::lock_guard lock(system->mutex);
        for (PowerAssertionKind kind : kPowerAssertionKinds) {
            system->failingKinds[kind] = -EHOSTUNREACH;
        }
        system->childStarts = false;
    }
    // With no assertion made and no child started, nothing holds, so the call must fail.
    const auto result = prevent(SleepPreventionDuration::minutes5);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ScreenError::Kind::preventSleepFailed);
    EXPECT_FALSE(sleepPreventionActive());
    EXPECT_TRUE(logs.contains(FileLogLevel::error, "Failed to start caffeinate: No such file or directory"))
        << logs;
    EXPECT_EQ(logs.lines().back(),
              (LogCapture::Line{FileLogLevel::error, "All sleep prevention methods failed"}));

    const auto after = manager->snapshot();
    EXPECT_FALSE(after.isPreventingSleep);
    EXPECT_FALSE(after.keepAwakeTimerActive);
    EXPECT_EQ(after.observerCount, 0);
    EXPECT_FALSE(after.sleepDisablePending);
    // Verification is skipped when prevention never took hold.
    EXPECT_EQ(system->read(&FakeSystem::listings), 0) << "nothing to verify";
}

TEST_F(ScreenManagerTest, ReleaseFailuresAreLoggedAndForgottenAndASecondAllowOnlyWarns) {
    ASSERT_TRUE(prevent(SleepPreventionDuration::indefinitely).ok());
    {
        std::lock_guard lock(system->mutex);
        // Assertion 101 fails to release, but it must still be dropped from the manager's list.
        system->failingReleases[101] = -EIO;
    }
    allow();
    EXPECT_TRUE(manager->snapshot().assertionIDs.empty());
    // The second allow finds nothing active and only warns.
    allow();

    EXPECT_EQ(problems(logs), (std::vector<LogCapture::Line>{
                                  {FileLogLevel::error, "   Failed to release assertion ID: 101 (error: -5)"},
                                  {FileLogLevel::warning, "Sleep prevention already disabled"},
                              }));
}

TEST_F(ScreenManagerTest, RecoveryRestartsOnlyAMissingChildAndWithoutALimit) {
    // hour1 becomes an hour in fastTiming, so it stays active; the first child is expected to get
    // limit 3600.
    ASSERT_TRUE(prevent(SleepPreventionDuration::hour1).ok());
    {
        std::lock_guard lock(system->mutex);
        // With the child marked dead and the name missing, the verification has to bring the child
        // back.
        system->childRunning->store(false);
        system->listingHasName = false;
    }
    manager->verifyAssertions();
    const auto held = manager->snapshot();

    EXPECT_TRUE(held.caffeinateRunning);
    EXPECT_EQ(held.assertionIDs.size(), 4u);
    // Still four create calls: the recovery restarts the child but does not remake assertions it
    // still holds.
    EXPECT_EQ(system->read(&FakeSystem::createCalls), 4);
    const auto arguments = system->read(&FakeSystem::childArguments);
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0], inhibitChildArguments("/usr/bin/systemd-inhibit", ::getpid(), 3600L));
    // The restarted child gets no limit, unlike the first one.
    EXPECT_EQ(arguments[1], inhibitChildArguments("/usr/bin/systemd-inhibit", ::getpid(), std::nullopt));
}

TEST_F(ScreenManagerTest, VerificationWarnsAndRepairsOnlyWhatItShould) {
    struct Case {
        const char* name;
        std::optional<std::string> listingError;
        bool hasName;
        bool active;
        std::vector<LogCapture::Line> expected;
        // Total children started, counting the one from preventSleep.
        int childStarts;
    };
    // In each case the dead child is not restarted. A failed listing cannot tell what is missing,
    // a found name needs no repair, and an inactive manager has nothing to recover.
    const Case cases[] = {
        {"listing failed",
         std::string("The name is not activatable"),
         false,
         true,
         {{FileLogLevel::warning, "Could not verify assertions: The name is not activatable"}},
         1},
        {"name found", std::nullopt, true, true, {}, 1},
        {"name missing while inactive",
         std::nullopt,
         false,
         false,
         {{FileLogLevel::warning, "⚠️ Lumenvale assertion not found in pmset output"}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<FakeSystem>();
        auto subject = ScreenManager::make(fresh->environment(), fastTiming());
        ASSERT_TRUE(await(subject->preventSleep(SleepPreventionDuration::indefinitely)).ok());
        subject->snapshot();  // the verification of the start is over
        if (!c.active) {
            ASSERT_TRUE(await(subject->allowSleep()).ok());
        }
        {
            std::lock_guard lock(fresh->mutex);
            fresh->childRunning->store(false);  // a recovery would start a new one
            fresh->listingError = c.listingError;
            fresh->listingHasName = c.hasName;
        }
        // Lines from the start are cleared, so only the verification's output is compared.
        logs.clear();
        subject->verifyAssertions();
        subject->snapshot();
        EXPECT_EQ(problems(logs), c.expected) << logs;
        EXPECT_EQ(fresh->read(&FakeSystem::childArguments).size(), static_cast<std::size_t>(c.childStarts));
    }
}

TEST_F(ScreenManagerTest, LeakCheckComplainsAboveFiveOwnedAssertionsOnly) {
    // 5 is the most allowed and 6 complains; -1 is expected to produce no complaint.
    const std::pair<int, bool> cases[] = {{5, false}, {6, true}, {-1, false}};
    for (const auto& [count, complains] : cases) {
        SCOPED_TRACE(count);
        {
            std::lock_guard lock(system->mutex);
            system->ownedCount = count;
        }
        logs.clear();
        manager->checkAssertionLeak("periodic verification");
        // The snapshot waits for the check to finish logging before the lines are read.
        manager->snapshot();
        const std::vector<LogCapture::Line> expected =
            complains
                ? std::vector<
                      LogCapture::Line>{{FileLogLevel::error,
                                         "🚨 ASSERTION LEAK (periodic verification): this process owns 6 "
                                         "power assertions, expected ≤ 5"}}
                : std::vector<LogCapture::Line>{};
        EXPECT_EQ(logs.lines(), expected);
    }
}

TEST(RewakeBreaker, AllowsThreeRewakesWithinTwoMinutesAndTripsOnTheFourth) {
    using Instant = RewakeBreaker::Instant;
    // Steps are given as offsets in seconds from this fixed instant, so no real clock is involved.
    const Instant start{};
    RewakeBreaker breaker;
    struct Step {
        int second;
        bool lidBlocks;
        RewakeDecision expected;
    };
    // Rewakes at 0, 50 and 100 fill the window of three. The lid-blocked step at 110 is not
    // recorded. At 125 the window holds 50, 100 and 125, so 130 is a fourth within 120 s and
    // trips. After that, calls report alreadyTripped, while a blocked lid still reports
    // lidBlocked.
    const Step steps[] = {
        {0, false, RewakeDecision::rewake},      {50, false, RewakeDecision::rewake},
        {100, false, RewakeDecision::rewake},    {110, true, RewakeDecision::lidBlocked},
        {125, false, RewakeDecision::rewake},  // the 0 s entry is 125 s old and goes
        {130, false, RewakeDecision::tripped},   {131, false, RewakeDecision::alreadyTripped},
        {132, true, RewakeDecision::lidBlocked},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.second);
        EXPECT_EQ(breaker.recordScreenSleep(start + std::chrono::seconds(step.second), step.lidBlocks),
                  step.expected);
    }
    EXPECT_TRUE(breaker.tripped);

    // rearm clears the history, so times may start over from 0.
    breaker.rearm();
    EXPECT_EQ(breaker.recordScreenSleep(start, false), RewakeDecision::rewake);
    EXPECT_EQ(breaker.recordScreenSleep(start + 1s, false), RewakeDecision::rewake);
    EXPECT_EQ(breaker.recordScreenSleep(start + 2s, false), RewakeDecision::rewake);
    // Exactly 120 s after the first: that one no longer counts.
    EXPECT_EQ(breaker.recordScreenSleep(start + 120s, false), RewakeDecision::rewake);
}

TEST_F(ScreenManagerTest, ScreenSleepsAreAnsweredUntilTheBreakerTripsAndScreensWakingRearmIt) {
    // Events are handled on the manager's keep-awake thread; a snapshot waits for them.
    auto post = [&](PowerEvent event, int times = 1) {
        for (int i = 0; i < times; ++i) {
            system->events->post(event);
        }
        manager->snapshot();
    };
    post(PowerEvent::screensDidSleep);
    EXPECT_EQ(system->read(&FakeSystem::declarations), 0) << "not preventing: screen sleeps are left alone";

    ASSERT_TRUE(prevent(SleepPreventionDuration::indefinitely).ok());
    post(PowerEvent::screensDidWake);  // not tripped: nothing to say
    // Three screen sleeps are answered with three declarations, staying within the limit.
    post(PowerEvent::screensDidSleep, 3);
    EXPECT_EQ(system->read(&FakeSystem::declarations), 3);
    EXPECT_TRUE(problems(logs).empty()) << logs;

    // The fourth sleep trips the breaker and the fifth finds it tripped. Neither declares, and
    // neither does the tick that follows.
    post(PowerEvent::screensDidSleep, 2);
    manager->keepAwakeTick();
    EXPECT_EQ(system->read(&FakeSystem::declarations), 3) << "tripped: neither re-wake nor keep-awake";
    EXPECT_TRUE(manager->snapshot().breakerTripped);

    // The screens waking re-arms the breaker, so the next tick declares again, making 4.
    post(PowerEvent::screensDidWake);
    manager->keepAwakeTick();
    EXPECT_EQ(system->read(&FakeSystem::declarations), 4);
    EXPECT_EQ(problems(logs),
              (std::vector<LogCapture::Line>{
                  {FileLogLevel::warning,
                   "Display re-wake loop detected: displays forced dark more than 3x within 120s - "
                   "re-wake suspended until screens wake on their own or prevention is re-enabled"},
                  {FileLogLevel::warning, "Displays woke - display re-wake breaker re-armed"},
              }));
}

TEST_F(ScreenManagerTest, PreventSleepRearmsATrippedBreaker) {
    ASSERT_TRUE(prevent(SleepPreventionDuration::indefinitely).ok());
    for (int i = 0; i < 4; ++i) {
        system->events->post(PowerEvent::screensDidSleep);
    }
    ASSERT_TRUE(manager->snapshot().breakerTripped);
    // A new preventSleep re-arms the breaker.
    ASSERT_TRUE(prevent(SleepPreventionDuration::indefinitely).ok());
    EXPECT_FALSE(manager->snapshot().breakerTripped);
    system->events->post(PowerEvent::screensDidSleep);
    manager->snapshot();
    // Three declarations answered before the trip, plus this sleep answered after re-arming, make
    // 4.
    EXPECT_EQ(system->read(&FakeSystem::declarations), 4);
}

TEST_F(ScreenManagerTest, AClosedLidWithoutAnExternalDisplayBlocksEveryDeclaration) {
    struct Case {
        const char* name;
        std::optional<bool> lidClosed;
        bool externalDisplay;
        bool declares;
    };
    const Case cases[] = {
        {"closed, no external display", true, false, false},
        {"closed, external display", true, true, true},
        {"open", false, false, true},
        {"unknown counts as open", std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<FakeSystem>();
        // Set before environment() and before any manager exists, so no lock is needed and the
        // first query already sees them.
        fresh->lidClosed = c.lidClosed;
        fresh->externalDisplay = c.externalDisplay;
        auto subject = ScreenManager::make(fresh->environment(), fastTiming());
        ASSERT_TRUE(await(subject->preventSleep(SleepPreventionDuration::indefinitely)).ok());

        subject->keepAwakeTick();
        for (int i = 0; i < 4; ++i) {
            fresh->events->post(PowerEvent::screensDidSleep);
        }
        // When declarations are allowed, the tick and the first three sleeps declare (4 in all)
        // and the fourth sleep trips. When blocked, nothing declares and nothing is recorded, so
        // the breaker stays armed.
        EXPECT_EQ(subject->snapshot().breakerTripped, c.declares) << "a blocked screen sleep is not recorded";
        EXPECT_EQ(fresh->read(&FakeSystem::declarations), c.declares ? 4 : 0);
    }
}

TEST_F(ScreenManagerTest, UserActivityIdentifiersAreReplacedAndReleased) {
    ASSERT_TRUE(prevent(SleepPreventionDuration::indefinitely).ok());
    {
        std::lock_guard lock(system->mutex);
        system->newActivityIdEachTime = true;
        // Releases of 7 and 9 fail, to cover both the superseded path and the final release.
        system->failingReleases[7] = -EIO;
        system->failingReleases[9] = -EPERM;
    }
    manager->keepAwakeTick();  // 7
    manager->keepAwakeTick();  // 8 replaces 7, whose release fails
    {
        std::lock_guard lock(system->mutex);
        // The declaration fails with -ENXIO, so id 8 is kept.
        system->declareStatus = -ENXIO;
    }
    manager->keepAwakeTick();  // fails: 8 stays
    EXPECT_EQ(manager->snapshot().userActivityAssertionID, 8u);
    {
        std::lock_guard lock(system->mutex);
        system->declareStatus = 0;
    }
    manager->keepAwakeTick();  // 9 replaces 8
    allow();

    // Superseding 7 logs a warning, the failed declaration a warning, and the final release of 9
    // an error. 8's release succeeds and logs nothing.
    EXPECT_EQ(
        problems(logs),
        (std::vector<LogCapture::Line>{
            {FileLogLevel::warning, "Failed to release superseded user-activity assertion ID: 7 (error: -5)"},
            {FileLogLevel::warning, "IOPMAssertionDeclareUserActivity failed (error: -6)"},
            {FileLogLevel::error, "   Failed to release user-activity assertion ID: 9 (error: -1)"},
        }));
    EXPECT_EQ(manager->snapshot().userActivityAssertionID, 0u);
}

TEST_F(ScreenManagerTest, WakeVerifiesOnlyWhilePreventing) {
    ASSERT_TRUE(prevent(SleepPreventionDuration::indefinitely).ok());
    manager->snapshot();
    ASSERT_EQ(system->read(&FakeSystem::listings), 1);

    // The wake is handled off the test thread and checks again after the 20 ms wake delay, so the
    // count is polled.
    system->events->post(PowerEvent::systemDidWake);
    EXPECT_TRUE(eventually([&] { return system->read(&FakeSystem::listings) == 2; }));

    // The check comes when the delay is over: by then prevention has ended.
    allow();
    // The 100 ms sleep outlasts the 20 ms delay. The count staying at 2 shows the delayed check
    // made no listing once prevention had ended.
    manager->handleDidWake();
    std::this_thread::sleep_for(100ms);
    manager->snapshot();
    EXPECT_EQ(system->read(&FakeSystem::listings), 2);
}

}  // namespace
}  // namespace lumenvale
