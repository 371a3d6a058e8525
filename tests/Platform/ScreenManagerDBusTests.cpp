/*
 * Runs ScreenManager against D-Bus mocks: logind on the system bus and, in one fixture, the
 * ScreenSaver service on the session bus. The tests check the inhibitors, screen-saver cookies,
 * child processes, brightness calls and log lines that result. await drives a task to completion
 * on a private ManualExecutor. spinUntil polls a condition while pumping Qt events, so bus signals
 * reach the manager. ourInhibitors reads logind's ListInhibitors directly and keeps only our rows,
 * sorted for comparison with kPreventingRows. One test launches this same binary again as a
 * helper, selected by an environment variable, to see what outlives a SIGKILL.
 */
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Power/ScreenManager.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/Spawn.h"
#include "support/LogCapture.h"
#include "support/QtDBusMockProcess.h"
#include "support/HandOver.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using testing::DBusMockProcess;
using testing::LogCapture;

const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// LUMENVALE_SOURCE_DIR is pasted in front of the rest as adjacent string literals, so it must be
// defined as a quoted path at build time.
const QString kScreenSaverTemplate =
    QStringLiteral(LUMENVALE_SOURCE_DIR "/tests/Platform/ScreenSaverMockTemplate.py");
// The why that the keep-awake child's own idle:sleep inhibitor carries in logind's listing.
constexpr const char* kChildReason = "Lumenvale keep-awake process";
// The name of the environment variable that both marks a process as the helper and carries the
// path of the pid file it writes.
constexpr const char* kHelperPidFile = "LUMENVALE_POWER_HELPER_PIDFILE";

template <class T>
T await(Task<T> task) {
    // A fresh executor for each call runs nothing but this task, so once runUntilIdle returns, the
    // task has either delivered its value or stalled.
    auto executor = std::make_shared<ManualExecutor>();
    std::optional<T> result;
    // The handle is kept in a local so it lives until after runUntilIdle. The completion callback
    // stores the task's value in result.
    TaskHandle handle =
        spawn(executor, testing::handOver(std::move(task)), [&result](T value) { result.emplace(std::move(value)); });
    // The 10 s cap bounds a task that keeps scheduling work. Only whether a result arrived is
    // checked afterwards, not what runUntilIdle returned.
    executor->runUntilIdle(10s);
    if (!result) {
        ADD_FAILURE() << "the task did not finish";
        // There is no T to return without a result, so the process aborts after recording the
        // failure.
        std::abort();
    }
    return std::move(*result);
}

// Waits for `condition`, letting the main thread's events (D-Bus signals) through meanwhile.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Pumping the Qt event loop delivers queued D-Bus signals and replies while the condition
        // is polled. Without it, conditions that depend on a signal could not become true on this
        // thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Alive and not a zombie (kill(pid, 0) succeeds on zombies).
bool processAlive(pid_t pid) {
    // A missing stat file fails getline and counts as not alive. That covers a reaped process and
    // a pid that never existed.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    // The command name in parentheses may itself contain ") ", so the last occurrence is used. The
    // state letter sits two characters after it, and 'Z' marks a zombie.
    const auto end = line.rfind(") ");
    return end != std::string::npos && line.at(end + 2) != 'Z';
}

// One logind inhibitor reduced to what, who and why. Mode, uid and pid are left out so rows
// compare equal across runs.
struct Row {
    std::string what;
    std::string who;
    std::string why;
    bool operator==(const Row&) const = default;
};

// Lets gtest print Row values readably in failure messages.
void PrintTo(const Row& row, std::ostream* out) {
    *out << "{" << row.what << ", " << row.who << ", " << row.why << "}";
}

// logind's inhibitors that name us, read straight from the bus.
std::vector<Row> ourInhibitors() {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), kManagerPath,
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("ListInhibitors"));
    // Blocks for up to 5000 ms on the system bus, where the logind mock from SetUp answers.
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        ADD_FAILURE() << "ListInhibitors: " << reply.errorMessage().toStdString();
        return {};
    }
    std::vector<Row> rows;
    // The reply's first argument is an array of (ssssuu) structures. All six fields are streamed
    // out in order to keep the reader aligned, even though only three are kept.
    const auto list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        if (who == QLatin1String("Lumenvale")) {
            rows.push_back({what.toStdString(), who.toStdString(), why.toStdString()});
        }
    }
    list.endArray();
    // Sorting by what makes the comparison independent of logind's order. kPreventingRows is
    // already in that order: "idle" < "idle:sleep" < "sleep".
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.what < b.what; });
    return rows;
}

// The three inhibitors expected while preventing: idle and sleep under kPowerAssertionName, and
// idle:sleep under the keep-awake child's reason.
const std::vector<Row> kPreventingRows{
    {"idle", "Lumenvale", std::string(kPowerAssertionName)},
    {"idle:sleep", "Lumenvale", kChildReason},
    {"sleep", "Lumenvale", std::string(kPowerAssertionName)},
};

// logind's mock with session "c1", named by XDG_SESSION_ID, and no X display: the X screen saver is absent.
class ScreenManagerLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the mock starts and before any manager is made, so every manager in these
        // tests sees session c1 and no X display.
        qputenv("XDG_SESSION_ID", "c1");
        qunsetenv("DISPLAY");
        logind = std::make_unique<DBusMockProcess>(DBusMockProcess::Bus::System, QStringLiteral("logind"));
        ASSERT_TRUE(logind->ready());
        // Creates session c1 on seat0 for uid 1000, active, at kSessionPath. The brightness
        // fixture later adds SetBrightness to that object.
        const QDBusMessage added = logind->callMock(
            kManagerPath, QStringLiteral("AddSession"),
            {QStringLiteral("c1"), QStringLiteral("seat0"), 1000u, QStringLiteral("user"), true});
        ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    }

    // adjust may replace single members of the live environment, such as one function, before the
    // manager takes ownership of it.
    std::shared_ptr<ScreenManager> makeManager(const std::function<void(PowerEnvironment&)>& adjust = {},
                                               PowerTiming timing = PowerTiming::standard()) {
        PowerEnvironment environment = livePowerEnvironment();
        if (adjust) {
            adjust(environment);
        }
        return ScreenManager::make(std::move(environment), std::move(timing));
    }

    std::unique_ptr<DBusMockProcess> logind;
    // Captures log lines from SetUp until the fixture ends, so checks see everything the manager
    // logged during the test.
    LogCapture logs;
};

class ScreenManagerWithScreenSaverTest : public ScreenManagerLiveTest {
protected:
    void SetUp() override {
        ScreenManagerLiveTest::SetUp();
        // A fatal failure in the base SetUp only returns from that call. It is checked here so the
        // second mock is not started on a broken setup.
        if (HasFatalFailure()) {
            return;
        }
        // The ScreenSaver mock is built from a template in the source tree and claims
        // org.freedesktop.ScreenSaver on the session bus at kScreenSaverPath.
        screenSaver = std::make_unique<DBusMockProcess>(
            DBusMockProcess::Options{.bus = DBusMockProcess::Bus::Session,
                                     .templateName = kScreenSaverTemplate,
                                     .busName = QStringLiteral("org.freedesktop.ScreenSaver"),
                                     .mainObjectPath = kScreenSaverPath});
        ASSERT_TRUE(screenSaver->ready());
    }

    std::vector<uint> screenSaverInhibits() const {
        // The template's ActiveInhibits method returns an array of uint cookies, read here one by
        // one.
        const QDBusMessage reply = screenSaver->callMock(kScreenSaverPath, QStringLiteral("ActiveInhibits"));
        std::vector<uint> cookies;
        const auto list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            uint cookie = 0;
            list >> cookie;
            cookies.push_back(cookie);
        }
        list.endArray();
        return cookies;
    }

    std::unique_ptr<DBusMockProcess> screenSaver;
};

TEST_F(ScreenManagerWithScreenSaverTest, HoldsInhibitorsWhilePreventingAndDropsThemAtAllowSleep) {
    auto manager = makeManager();
    // Indefinite prevention, so nothing ends by itself before allowSleep is called.
    ASSERT_TRUE(await(manager->preventSleep(SleepPreventionDuration::indefinitely)).ok());

    EXPECT_TRUE(sleepPreventionActive());
    const auto held = manager->snapshot();
    EXPECT_EQ(held.assertionIDs.size(), 3u) << "idle, screen saver and sleep; no X display";
    EXPECT_TRUE(held.caffeinateRunning);
    // Inhibitors show up on the bus asynchronously, so the listing is polled until it matches. The
    // streamed text prints the last listing on failure.
    EXPECT_TRUE(spinUntil([] { return ourInhibitors() == kPreventingRows; }))
        << ::testing::PrintToString(ourInhibitors());
    // Exactly one screen-saver inhibit is expected, with cookie 1.
    EXPECT_EQ(screenSaverInhibits(), std::vector<uint>{1});

    ASSERT_TRUE(await(manager->allowSleep()).ok());
    EXPECT_FALSE(sleepPreventionActive());
    EXPECT_TRUE(spinUntil([] { return ourInhibitors().empty(); }))
        << ::testing::PrintToString(ourInhibitors());
    EXPECT_TRUE(spinUntil([&] { return screenSaverInhibits().empty(); }));
    // The pid comes from the snapshot taken before allowSleep. The child must actually exit, not
    // just be forgotten by the manager.
    EXPECT_TRUE(spinUntil([&] { return !processAlive(static_cast<pid_t>(held.caffeinatePid)); }));
    EXPECT_FALSE(logs.contains(FileLogLevel::warning, "") || logs.contains(FileLogLevel::error, "")) << logs;
}

TEST_F(ScreenManagerLiveTest, FiniteDurationEndsPreventionByItself) {
    PowerTiming timing = PowerTiming::standard();
    // Every finite duration is cut to 1 s, so minutes5 ends within the test while indefinitely
    // stays open-ended.
    timing.durationOf = [](SleepPreventionDuration duration) -> std::optional<Duration> {
        return duration == SleepPreventionDuration::indefinitely ? std::nullopt : std::optional<Duration>(1s);
    };
    auto manager = makeManager({}, timing);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(await(manager->preventSleep(SleepPreventionDuration::minutes5)).ok());
    EXPECT_TRUE(spinUntil([] { return ourInhibitors() == kPreventingRows; }));

    EXPECT_TRUE(spinUntil([] { return !sleepPreventionActive(); }));
    // 900 ms rather than 1 s leaves room for timer slack, while still showing the end was not
    // immediate.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
    EXPECT_TRUE(spinUntil([] { return ourInhibitors().empty(); }))
        << ::testing::PrintToString(ourInhibitors());
    // That warning is what a second disable logs, so its absence shows the timed end disabled
    // prevention only once.
    EXPECT_FALSE(logs.contains("Sleep prevention already disabled")) << logs;
}

TEST_F(ScreenManagerLiveTest, NewPreventSleepReleasesTheRunningOneFirst) {
    auto manager = makeManager();
    ASSERT_TRUE(await(manager->preventSleep(SleepPreventionDuration::indefinitely)).ok());
    const auto first = manager->snapshot();
    ASSERT_TRUE(spinUntil([] { return ourInhibitors() == kPreventingRows; }));

    ASSERT_TRUE(await(manager->preventSleep(SleepPreventionDuration::indefinitely)).ok());
    const auto second = manager->snapshot();
    EXPECT_TRUE(second.caffeinateRunning);
    // A different pid shows a new keep-awake child was started in place of the old one.
    EXPECT_NE(second.caffeinatePid, first.caffeinatePid);
    // Until the first child exits and its inhibitor leaves logind, the listing would hold two
    // idle:sleep rows.
    EXPECT_TRUE(spinUntil([&] { return !processAlive(static_cast<pid_t>(first.caffeinatePid)); }));
    // Once the old child's inhibitor is gone: one of each, not two.
    EXPECT_TRUE(spinUntil([] { return ourInhibitors() == kPreventingRows; }))
        << ::testing::PrintToString(ourInhibitors());
    EXPECT_TRUE(sleepPreventionActive());
}

TEST_F(ScreenManagerWithScreenSaverTest, ScreenSaverActivationsFromItsOwnerTripTheBreakerOnTheFourth) {
    auto manager = makeManager();
    ASSERT_TRUE(await(manager->preventSleep(SleepPreventionDuration::indefinitely)).ok());
    // SetActive on the mock produces activations from the actual owner of the ScreenSaver name. A
    // failed ASSERT here returns only from the lambda.
    auto activate = [&](bool active) {
        const QDBusMessage reply =
            screenSaver->callMock(kScreenSaverPath, QStringLiteral("SetActive"), {active});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    };
    // Only the start of the breaker's warning. contains matches it as a substring of the full
    // message.
    const std::string tripped =
        "Display re-wake loop detected: displays forced dark more than 3x within 120s";

    // Three genuine activations reach the allowed count without tripping the breaker.
    for (int i = 0; i < 3; ++i) {
        activate(true);
    }
    // Anyone else on the bus may send the same signal; it must not count.
    QDBusConnection impostor = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                             QStringLiteral("impostor"));
    for (int i = 0; i < 2; ++i) {
        QDBusMessage forged = QDBusMessage::createSignal(
            kScreenSaverPath, QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"));
        forged << true;
        ASSERT_TRUE(impostor.send(forged));
    }
    // A condition that never holds simply pumps events for 300 ms. That gives the forged signals
    // time to arrive and, if they were counted, to trip the breaker.
    spinUntil([] { return false; }, 300ms);
    EXPECT_FALSE(logs.contains(FileLogLevel::warning, tripped)) << logs;

    // The fourth genuine activation trips the breaker, which shows the two forged ones were not
    // counted.
    activate(true);
    EXPECT_TRUE(spinUntil([&] { return logs.contains(FileLogLevel::warning, tripped); })) << logs;
    EXPECT_TRUE(manager->snapshot().breakerTripped);

    // A deactivation from the owner is expected to re-arm the breaker, as the log line below
    // shows.
    activate(false);
    EXPECT_TRUE(spinUntil([&] {
        return logs.contains(FileLogLevel::warning, "Displays woke - display re-wake breaker re-armed");
    })) << logs;
    EXPECT_FALSE(manager->snapshot().breakerTripped);
    // A named connection stays registered with Qt until it is disconnected explicitly.
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

TEST_F(ScreenManagerLiveTest, WakeFromSleepVerifiesAgainAfterItsDelay) {
    // Shared and atomic because the wrapped listInhibitors may run off the test thread while the
    // test reads the count.
    auto listings = std::make_shared<std::atomic<int>>(0);
    PowerTiming timing = PowerTiming::standard();
    timing.wakeVerificationDelay = 200ms;
    auto manager = makeManager(
        [listings](PowerEnvironment& environment) {
            // Captures the live function by value and counts each listing before delegating to it.
            environment.listInhibitors = [listings, live = environment.listInhibitors] {
                ++*listings;
                return live();
            };
        },
        timing);
    ASSERT_TRUE(await(manager->preventSleep(SleepPreventionDuration::indefinitely)).ok());
    // The snapshot lets the first verification finish, so the count is settled at 1 before any
    // sleep signal is sent.
    manager->snapshot();
    ASSERT_EQ(listings->load(), 1);
    auto prepareForSleep = [&](bool start) {
        // PrepareForSleep(true) announces a suspend and PrepareForSleep(false) a resume. Both are
        // sent from the manager path with signature b.
        ASSERT_TRUE(logind->emitSignal(kManagerPath, QStringLiteral("org.freedesktop.login1.Manager"),
                                       QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {start}));
    };

    prepareForSleep(true);
    // Waits well past the 200 ms delay, so any verification triggered by going to sleep would
    // already have run.
    spinUntil([] { return false; }, 500ms);
    manager->snapshot();
    EXPECT_EQ(listings->load(), 1) << "going to sleep is not waking up";

    prepareForSleep(false);
    // Each poll takes a snapshot so pending work can finish; the count reaches 2 once the
    // post-wake delay has passed.
    EXPECT_TRUE(spinUntil([&] {
        manager->snapshot();
        return listings->load() == 2;
    }));
    EXPECT_FALSE(logs.contains(FileLogLevel::warning, "")) << logs;
}

// Started as the helper of the next test (by the environment variable), this process takes sleep
// prevention, writes its keep-awake child's pid and waits to be killed.
class HoldPreventionUntilKilled : public ::testing::Environment {
public:
    // Runs as a global environment's SetUp, before any test in the helper process, and never
    // returns.
    void SetUp() override {
        auto manager = ScreenManager::make(livePowerEnvironment());
        const bool ok = await(manager->preventSleep(SleepPreventionDuration::indefinitely)).ok();
        // A failed preventSleep writes pid 0, which the parent test reads as failure.
        const long pid = ok ? manager->snapshot().caffeinatePid : 0;
        {
            // Writing to a .part file and then renaming it makes the pid file appear complete. The
            // parent polls for the file's existence and reads it at once.
            std::ofstream out(std::string(std::getenv(kHelperPidFile)) + ".part");
            out << pid << "\n";
        }
        std::rename((std::string(std::getenv(kHelperPidFile)) + ".part").c_str(),
                    std::getenv(kHelperPidFile));
        // pause only returns after a handled signal, so the loop keeps the process alive until the
        // parent's SIGKILL.
        for (;;) {
            ::pause();
        }
    }
};

// Runs during static initialisation, before main. The helper environment is registered only in a
// process started with the pid-file variable set.
[[maybe_unused]] const bool kHelperRegistered = [] {
    if (std::getenv(kHelperPidFile) != nullptr) {
        ::testing::AddGlobalTestEnvironment(new HoldPreventionUntilKilled());
    }
    return true;
}();

TEST_F(ScreenManagerLiveTest, KeepAwakeChildEndsWhenOurProcessIsKilled) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pidFile = folder.filePath(QStringLiteral("child.pid"));
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kHelperPidFile), pidFile);
    helper.setProcessEnvironment(environment);
    // Helper stdout is discarded while stderr is forwarded, so the helper's failures still show in
    // this test's output.
    helper.setStandardOutputFile(QProcess::nullDevice());
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper is this same binary filtered to this test. Its global environment takes over
    // before the test body could run.
    helper.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=ScreenManagerLiveTest.KeepAwakeChildEndsWhenOurProcessIsKilled")});
    ASSERT_TRUE(helper.waitForStarted(5000));

    // 15 s covers the helper's startup plus its own preventSleep over the bus.
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(pidFile); }, 15s)) << "the helper never took prevention";
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // trimmed drops the trailing newline. Unparsable text converts to 0, which the next check
    // catches.
    const auto child = static_cast<pid_t>(file.readAll().trimmed().toLong());
    ASSERT_GT(child, 0) << "the helper's preventSleep failed";
    EXPECT_TRUE(processAlive(child));
    EXPECT_TRUE(spinUntil([] { return ourInhibitors() == kPreventingRows; }))
        << ::testing::PrintToString(ourInhibitors());

    helper.kill();  // SIGKILL: nothing of ours runs on the way out
    // Waiting for the finish also reaps the helper, so it is truly gone before the child is
    // checked.
    ASSERT_TRUE(helper.waitForFinished(5000));
    // With its parent gone, the keep-awake child must end on its own, and its logind inhibitor
    // with it.
    EXPECT_TRUE(spinUntil([&] { return !processAlive(child); }, 5s)) << "the keep-awake child outlived us";
    EXPECT_TRUE(spinUntil([] { return ourInhibitors().empty(); }))
        << ::testing::PrintToString(ourInhibitors());
}

// A fake backlight folder, and SetBrightness on session c1 recorded by the mock.
class ScreenBrightnessTest : public ScreenManagerLiveTest {
protected:
    void SetUp() override {
        ScreenManagerLiveTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(sysfs.isValid());
        // Points the backlight lookup at the temporary folder. The device the tests create there
        // is the one named in SetBrightness calls.
        qputenv("LUMENVALE_BACKLIGHT_ROOT", sysfs.path().toUtf8());
    }

    // Creates the device acpi_video0 with type, brightness and max_brightness files, each holding
    // its text followed by a newline.
    void addBacklight(int brightness, int maximum) {
        const QString device = sysfs.filePath(QStringLiteral("acpi_video0"));
        ASSERT_TRUE(QDir().mkpath(device));
        write(device + "/type", "firmware");
        write(device + "/brightness", std::to_string(brightness));
        write(device + "/max_brightness", std::to_string(maximum));
    }

    // Adds SetBrightness with signature ssu and no return value to session c1. code, when given,
    // is Python run as the method body, as the refusal test uses to raise AccessDenied.
    void acceptSetBrightness(const QString& code = QString()) {
        ASSERT_TRUE(logind->addMethod(kSessionPath, kSession, QStringLiteral("SetBrightness"),
                                      QStringLiteral("ssu"), QString(), code));
    }

    // Keeps only the SetBrightness calls recorded on the session, each as its argument list.
    std::vector<QVariantList> setBrightnessCalls() const {
        std::vector<QVariantList> found;
        for (const auto& call : logind->calls(kSessionPath)) {
            if (call.method == QLatin1String("SetBrightness")) {
                found.push_back(call.args);
            }
        }
        return found;
    }

    // With no DISPLAY set the fixture has no main display, so these tests force mainDisplayPresent
    // to true.
    std::shared_ptr<ScreenManager> withDisplay() {
        return makeManager([](PowerEnvironment& environment) {
            environment.mainDisplayPresent = [] {
                return true;
            };
        });
    }

    static void write(const QString& path, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement.
        std::ofstream(path.toStdString()) << text << "\n";
    }

    QTemporaryDir sysfs;
};

TEST_F(ScreenBrightnessTest, SetsTheClampedValueThroughLogindsSession) {
    addBacklight(120, 255);
    acceptSetBrightness();
    auto manager = withDisplay();
    // With a maximum of 255: 1.3 clamps to 1 and gives 255, -0.2 clamps to 0 and gives 0, 0.5
    // gives 127.5 and is expected as 128, and NaN is expected to give 255.
    const std::pair<float, uint> cases[] = {{1.3f, 255u}, {-0.2f, 0u}, {0.5f, 128u}, {NAN, 255u}};
    for (const auto& [argument, raw] : cases) {
        SCOPED_TRACE(argument);
        // Calls are cleared each round, so exactly one SetBrightness per case is counted.
        ASSERT_TRUE(logind->clearCalls(kSessionPath));
        EXPECT_TRUE(await(manager->setBrightness(argument)).ok());
        const auto calls = setBrightnessCalls();
        ASSERT_EQ(calls.size(), 1u);
        // The arguments are expected in the order subsystem, device name, raw value.
        EXPECT_EQ(calls[0].value(0).toString().toStdString(), "backlight");
        EXPECT_EQ(calls[0].value(1).toString().toStdString(), "acpi_video0");
        EXPECT_EQ(calls[0].value(2).toUInt(), raw);
    }
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

TEST_F(ScreenBrightnessTest, ReadsTheLevelAsTheDeviceReportsIt) {
    addBacklight(300, 255);
    auto manager = withDisplay();
    const auto level = await(manager->getBrightness());
    ASSERT_TRUE(level.ok());
    // 300 over a maximum of 255 gives about 1.176, above 1.
    EXPECT_FLOAT_EQ(level.value(), 300.0f / 255.0f) << "returned as read, not clamped";
    EXPECT_TRUE(manager->isBrightnessControlAvailable());
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

TEST_F(ScreenBrightnessTest, ARefusedWriteFailsAndLogsTheClampedValue) {
    addBacklight(120, 255);
    acceptSetBrightness(
        QStringLiteral("raise dbus.exceptions.DBusException('not allowed', "
                       "name='org.freedesktop.DBus.Error.AccessDenied')"));
    auto manager = withDisplay();
    const auto result = await(manager->setBrightness(1.3f));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ScreenError::Kind::brightnessSetFailed);
    // The log shows the clamped value 1, not the 1.3 passed in, and the refusal is reported as
    // error -13.
    EXPECT_EQ(logs.lines(), (std::vector<LogCapture::Line>{
                                {FileLogLevel::warning, "Failed to set brightness to 1 (error: -13)"}}));
}

TEST_F(ScreenBrightnessTest, WithoutABacklightReadsHalfAndCannotWrite) {
    acceptSetBrightness();
    auto manager = withDisplay();
    const auto level = await(manager->getBrightness());
    ASSERT_TRUE(level.ok());
    // With no device, the read still succeeds and falls back to 0.5, while the write fails with -2
    // and logs it.
    EXPECT_EQ(level.value(), 0.5f);
    EXPECT_FALSE(manager->isBrightnessControlAvailable());
    const auto set = await(manager->setBrightness(0.5f));
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().kind, ScreenError::Kind::brightnessSetFailed);
    // With no device there is nothing to send, so logind is never called.
    EXPECT_TRUE(setBrightnessCalls().empty());
    EXPECT_EQ(logs.lines(),
              (std::vector<LogCapture::Line>{
                  {FileLogLevel::warning, "Failed to get brightness (error: -2), using default 0.5"},
                  {FileLogLevel::warning, "   This is normal for external displays or unsupported hardware"},
                  {FileLogLevel::warning, "Failed to set brightness to 0.5 (error: -2)"},
              }));
}

TEST_F(ScreenBrightnessTest, WithoutADisplayEveryOperationSaysSo) {
    addBacklight(120, 255);
    acceptSetBrightness();
    auto manager = makeManager();  // no DISPLAY: no main display
    const auto get = await(manager->getBrightness());
    ASSERT_FALSE(get.ok());
    EXPECT_EQ(get.error().kind, ScreenError::Kind::brightnessGetFailed);
    const auto set = await(manager->setBrightness(0.3f));
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().kind, ScreenError::Kind::brightnessSetFailed);
    EXPECT_FALSE(manager->isBrightnessControlAvailable());
    EXPECT_TRUE(setBrightnessCalls().empty());
    const LogCapture::Line noDisplay{FileLogLevel::warning, "Main display ID is null"};
    // One identical warning per operation, for the get, the set and the availability check.
    EXPECT_EQ(logs.lines(), (std::vector<LogCapture::Line>{noDisplay, noDisplay, noDisplay}));
}

}  // namespace
}  // namespace lumenvale
