/*
 * Builds the live PowerEnvironment. Each hold kind maps to an X screen-saver suspend, a logind
 * inhibitor, or a session ScreenSaver inhibit. Each successful hold is registered in the shared
 * PowerAssertionTable with a closure that undoes it, so releaseAssertion needs only the
 * identifier. Attempts report made, failed with a negative errno, or absent when the facility is
 * missing. The rest wraps logind queries, the DRM and backlight readers, child spawning and the
 * shared event relay.
 */
#include "Platform/Power/PowerEnvironment.h"

#include <QDBusConnection>
#include <QString>

#include <unistd.h>

#include <cerrno>

#include "Platform/DBus/LogindClient.h"
#include "Platform/Power/DBusErrorStatus.h"
#include "Platform/Power/ExternalDisplay.h"
#include "Platform/Power/PowerAssertionTable.h"
#include "Platform/Power/PowerEventRelay.h"
#include "Platform/Power/ScreenSaverInhibitor.h"
#include "Platform/Power/XScreenSaverLink.h"

namespace lumenvale {

namespace {

const QString kWho = QStringLiteral("Lumenvale");
const QString kAssertionName = QString::fromUtf8(kPowerAssertionName.data(), kPowerAssertionName.size());
// The child's inhibitor carries a reason of its own: the verification looks for the holds' name only.
constexpr const char* kChildReason = "Lumenvale keep-awake process";

// Takes a logind inhibitor in "block" mode for `what` ("idle" or "sleep"); a D-Bus error becomes
// its errno status.
AssertionAttempt inhibitLogind(const QString& what) {
    auto lock = LogindClient::shared().inhibit(what, kWho, kAssertionName, QStringLiteral("block"));
    if (!lock) {
        return AssertionAttempt::failed(dbusErrorStatus(lock.error().name));
    }
    // The lock moves into a shared_ptr so the closure is copyable, as std::function needs; its
    // release always reports 0.
    auto held = std::make_shared<InhibitorLock>(std::move(lock.value()));
    return AssertionAttempt::made(PowerAssertionTable::shared().add([held]() -> std::int32_t {
        held->release();
        return 0;
    }));
}

AssertionAttempt suspendXScreenSaver() {
    XScreenSaverLink& link = XScreenSaverLink::shared();
    if (!link.displayAvailable()) {
        return AssertionAttempt::absent();
    }
    const std::int32_t status = link.suspend(true);
    // -EOPNOTSUPP from the link counts as the facility being absent, not as a failure.
    if (status == -EOPNOTSUPP) {
        return AssertionAttempt::absent();
    }
    if (status != 0) {
        return AssertionAttempt::failed(status);
    }
    // The hold is undone by suspend(false), whose status release() passes on.
    return AssertionAttempt::made(
        PowerAssertionTable::shared().add([] { return XScreenSaverLink::shared().suspend(false); }));
}

AssertionAttempt inhibitSessionScreenSaver() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    auto cookie = ScreenSaverInhibitor::inhibit(bus, kWho, kAssertionName);
    if (!cookie) {
        const QString& name = cookie.error().name;
        // A disconnected session bus also counts as absence, besides the two names
        // isServiceMissing knows.
        if (isServiceMissing(name) || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
            return AssertionAttempt::absent();
        }
        return AssertionAttempt::failed(dbusErrorStatus(name));
    }
    const std::uint32_t value = cookie.value();
    // The cookie is captured by value, and the session bus is looked up again at release time; a
    // failed uninhibit reports -ECONNRESET.
    return AssertionAttempt::made(PowerAssertionTable::shared().add([value]() -> std::int32_t {
        return ScreenSaverInhibitor::uninhibit(QDBusConnection::sessionBus(), value) ? 0 : -ECONNRESET;
    }));
}

AssertionAttempt createLiveAssertion(PowerAssertionKind kind) {
    switch (kind) {
        case PowerAssertionKind::noDisplaySleep:
            return suspendXScreenSaver();
        case PowerAssertionKind::noIdleSleep:
            return inhibitLogind(QStringLiteral("idle"));
        case PowerAssertionKind::preventUserIdleDisplaySleep:
            return inhibitSessionScreenSaver();
        case PowerAssertionKind::preventUserIdleSystemSleep:
            return inhibitLogind(QStringLiteral("sleep"));
    }
    // Reached only for a value outside the four enumerators.
    return AssertionAttempt::absent();
}

// A reset of the X screen saver is the activity; its identifier only marks that one was declared. With no
// X display there is nothing to declare.
std::int32_t declareLiveUserActivity(std::uint32_t& id) {
    XScreenSaverLink& link = XScreenSaverLink::shared();
    if (!link.displayAvailable()) {
        return 0;
    }
    if (const std::int32_t status = link.reset(); status != 0) {
        return status;
    }
    // The first successful reset with id 0 registers an entry with no closure. Later calls keep
    // that id, and releasing it returns 0.
    if (id == 0) {
        id = PowerAssertionTable::shared().add(nullptr);
    }
    return 0;
}

Result<std::vector<InhibitorInfo>, std::string> listLiveInhibitors() {
    auto rows = LogindClient::shared().listInhibitors();
    if (!rows) {
        const LogindError& error = rows.error();
        // The error text is logind's message, or the error name when the message is empty.
        return Result<std::vector<InhibitorInfo>, std::string>::failure(
            (error.message.isEmpty() ? error.name : error.message).toStdString());
    }
    std::vector<InhibitorInfo> inhibitors;
    inhibitors.reserve(rows.value().size());
    for (const LogindInhibitor& row : rows.value()) {
        inhibitors.push_back({row.what.toStdString(), row.who.toStdString(), row.why.toStdString(),
                              row.mode.toStdString(), row.uid, row.pid});
    }
    return inhibitors;
}

int countOwnInhibitors() {
    auto inhibitors = listLiveInhibitors();
    if (!inhibitors) {
        return -1;
    }
    // Only rows whose pid equals this process's pid are counted; the result is -1 when the list
    // cannot be read.
    const auto ourPid = static_cast<std::uint32_t>(::getpid());
    int count = 0;
    for (const InhibitorInfo& inhibitor : inhibitors.value()) {
        count += inhibitor.pid == ourPid ? 1 : 0;
    }
    return count;
}

}  // namespace

std::string_view label(PowerAssertionKind kind) {
    switch (kind) {
        case PowerAssertionKind::noDisplaySleep:
            return "NoDisplaySleep";
        case PowerAssertionKind::noIdleSleep:
            return "NoIdleSleep";
        case PowerAssertionKind::preventUserIdleDisplaySleep:
            return "PreventUserIdleDisplaySleep";
        case PowerAssertionKind::preventUserIdleSystemSleep:
            return "PreventUserIdleSystemSleep";
    }
    // An out-of-range value gives an empty label.
    return {};
}

PowerTiming PowerTiming::standard() {
    PowerTiming timing;
    timing.durationOf = [](SleepPreventionDuration duration) -> std::optional<Duration> {
        // A duration with no seconds value (indefinitely) maps to none. Otherwise the fractional
        // seconds pass through duration<double>, and duration_cast truncates them to Duration's
        // resolution.
        const auto value = seconds(duration);
        if (!value) {
            return std::nullopt;
        }
        return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(*value));
    };
    return timing;
}

std::vector<std::string> inhibitChildArguments(const std::string& program, long ourPid,
                                               std::optional<long> seconds) {
    // Example: program /usr/bin/systemd-inhibit, pid 4242 and 3600 seconds give the four options
    // and the reason, then "/usr/bin/timeout 3600 /usr/bin/tail --pid=4242 -f /dev/null". tail
    // ends when process 4242 does, timeout ends tail after an hour, and the inhibitor goes with
    // them.
    std::vector<std::string> arguments{program, "--what=idle:sleep", "--who=Lumenvale",
                                       std::string("--why=") + kChildReason, "--mode=block"};
    if (seconds) {
        arguments.insert(arguments.end(), {"/usr/bin/timeout", std::to_string(*seconds)});
    }
    arguments.insert(arguments.end(),
                     {"/usr/bin/tail", "--pid=" + std::to_string(ourPid), "-f", "/dev/null"});
    return arguments;
}

PowerEnvironment livePowerEnvironment() {
    PowerEnvironment environment;
    environment.createAssertion = createLiveAssertion;
    environment.releaseAssertion = [](std::uint32_t id) {
        return PowerAssertionTable::shared().release(id);
    };
    environment.lidClosed = []() -> std::optional<bool> {
        auto closed = LogindClient::shared().lidClosed();
        // A failed query gives none, which the header reads as "cannot be told".
        return closed ? std::optional<bool>(closed.value()) : std::nullopt;
    };
    environment.externalDisplayConnected = [] {
        return detectExternalDisplay();
    };
    environment.declareUserActivity = declareLiveUserActivity;
    environment.listInhibitors = listLiveInhibitors;
    environment.ownedPowerAssertionCount = countOwnInhibitors;
    environment.startProcess =
        [](const std::vector<std::string>& arguments) -> Result<std::unique_ptr<ChildProcess>, std::string> {
        // The SpawnedProcess is handed over as its ChildProcess base; a start failure keeps its
        // text.
        auto started = SpawnedProcess::start(arguments);
        if (!started) {
            return Result<std::unique_ptr<ChildProcess>, std::string>::failure(started.error());
        }
        return std::unique_ptr<ChildProcess>(std::move(started.value()));
    };
    environment.mainDisplayPresent = [] {
        return XScreenSaverLink::shared().displayAvailable();
    };
    environment.readBacklight = [] {
        // backlightRoot() is evaluated on every call, so the root is looked up again on each read.
        return readBacklight(backlightRoot());
    };
    environment.writeBacklight = [](const std::string& device, std::uint32_t value) -> std::int32_t {
        // The value goes through LogindClient::setBrightness for the "backlight" subsystem rather
        // than straight to sysfs; a D-Bus error becomes its errno status.
        auto written = LogindClient::shared().setBrightness(QStringLiteral("backlight"),
                                                            QString::fromStdString(device), value);
        return written ? 0 : dbusErrorStatus(written.error().name);
    };
    environment.events = PowerEventRelay::sharedEvents();
    return environment;
}

}  // namespace lumenvale
