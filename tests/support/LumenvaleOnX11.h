#pragma once

// The real program on a private display (the x11 fixture, or a benchmark run under it), driven as a user
// would: settings and credentials stored first, keys and clicks through XTEST, and what the monitors show
// read back from the X server. Where a key of the unlock views sits on screen is worked out by laying the
// same views out in this process, which shares the display, its fonts and the language with the program.

#include <xcb/xcb.h>

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "App/UnlockSheet.h"
#include "Clients/Fakes/FakeLocalAuth.h"
#include "Clients/Fakes/FakeOverlayFocus.h"
#include "Clients/KeychainClient.h"
#include "Clients/LocalAuthClient.h"
#include "Clients/OverlayFocusClient.h"
#include "Features/Lock/LockOverlayView.h"
#include "Features/Unlock/BiometricAvailability.h"
#include "Features/Unlock/PinButton.h"
#include "Features/Unlock/PinEntryView.h"
#include "Features/Unlock/PinPadButton.h"
#include "Features/Unlock/PasswordUnlockView.h"
#include "Features/Unlock/PinUnlockView.h"
#include "Features/Unlock/UnlockPanel.h"
#include "Features/Unlock/UnlockSheetView.h"
#include "Models/SettingsState.h"
#include "Platform/QtMainExecutor.h"
#include "Platform/SecretService/LiveKeychainClient.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/RuntimeDependencies.h"
#include "Runtime/Spawn.h"
#include "Runtime/TestClock.h"
#include "Services/InMemoryUserDefaults.h"
#include "Services/JsonFileUserDefaults.h"
#include "Services/LocalizationManager.h"
#include "Services/UserDefaults.h"
#include "support/HandOver.h"
#include "support/ScreenProbe.h"
#include "support/TestFiles.h"

namespace lumenvale::onx11 {

using namespace std::chrono_literals;

// The overlay colour the drivers set: opaque, so that a pixel of it can only be the overlay.
inline const CodableColor kOverlayColor{0.2, 0.4, 0.6, 1.0};

// Settings for a lock by `method` in English, with the overlay in kOverlayColor.
inline void writeSettings(UnlockMethod method) {
    JsonFileUserDefaults defaults(liveUserDefaultsFile());
    SettingsState settings;
    settings.unlockMethod = method;
    settings.overlayColor = kOverlayColor;
    settings.overlayOpacity = 1.0;
    settings.save(defaults);
    defaults.set(defaultsKey::appLanguage, "en");
}

// Stores a credential through the program's own keyring client.
inline bool storeCredential(const std::string& account, const std::string& value) {
    auto executor = std::make_shared<QtMainExecutor>();
    std::optional<bool> stored;
    TaskHandle task = spawn(executor, testing::handOver(makeLiveKeychainClient().setString(account, value)),
                            [&](Result<void, KeychainError> result) { stored = result.ok(); });
    (void)QTest::qWaitFor([&] { return stored.has_value(); }, 30000);  // a time-out answers false below
    return stored.value_or(false);
}

// Its exit status; -1 when it did not end within 30 s, so that a stuck run fails its test instead of
// hanging it until the test's time-out.
inline int xdotool(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(30000)) {
        std::fprintf(stderr, "xdotool %s did not end in 30 s\n",
                     qPrintable(arguments.join(QLatin1Char(' '))));
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// What the program has logged in the fixture's home so far (ERROR lines reach the file at once; lines of
// other levels may wait in memory until the program ends).
inline std::string programLog() {
    namespace fs = std::filesystem;
    std::string text;
    const fs::path folder =
        fs::path(qEnvironmentVariable("XDG_STATE_HOME").toStdString()) / "Lumenvale" / "Logs";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        text += testing::readFile(entry.path()).value_or("");
    }
    return text;
}

// A click through XTEST (never with --window, which grabs do not stop).
inline void clickAt(QPoint point) {
    xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

// The program, started as a user starts it on the current display, buses and home: the one at `path`, or
// the one $LUMENVALE_PROGRAM names (to run the drivers against another build).
class Program {
public:
    explicit Program(const QString& path) {
        process_.setProgram(qEnvironmentVariable("LUMENVALE_PROGRAM", path));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start();
        process_.waitForStarted(10000);
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    qint64 pid() const { return process_.processId(); }
    bool isRunning() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

// The display as another client sees it.
class Screen {
public:
    Screen() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Screen() { xcb_disconnect(connection_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool ok() const { return !xcb_connection_has_error(connection_); }

    // Whether the pixel at (x, y) of the root shows the overlay colour.
    bool showsOverlay(int x, int y) const { return pixelShows(connection_, root_, x, y, kOverlayColor); }

    // Points of the fixture's two monitors (LEFT 1920x1080 at 0,0; RIGHT 1280x1024 at 1920,0) clear of the
    // panels in the corners and of the centre.
    static std::vector<QPoint> monitorSamples() { return {QPoint(480, 900), QPoint(1920 + 320, 880)}; }

    bool everyMonitorShowsOverlay() const {
        for (const QPoint& point : monitorSamples()) {
            if (!showsOverlay(point.x(), point.y())) {
                return false;
            }
        }
        return true;
    }
    bool noMonitorShowsOverlay() const {
        for (const QPoint& point : monitorSamples()) {
            if (showsOverlay(point.x(), point.y())) {
                return false;
            }
        }
        return true;
    }

    // The geometry of a shown top-level window of `pid` whose title starts with `title`; none while there
    // is none.
    static std::optional<QRect> windowOf(qint64 pid, const QString& title) {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                      QStringLiteral("^%1").arg(title)});
        search.waitForFinished(5000);
        const QString id = QString::fromUtf8(search.readAllStandardOutput()).split('\n').value(0).trimmed();
        if (search.exitCode() != 0 || id.isEmpty()) {
            return std::nullopt;
        }
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id});
        geometry.waitForFinished(5000);
        const QString text = QString::fromUtf8(geometry.readAllStandardOutput());
        const auto position = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(text);
        const auto size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(text);
        if (!position.hasMatch() || !size.hasMatch()) {
            return std::nullopt;
        }
        return QRect(position.captured(1).toInt(), position.captured(2).toInt(), size.captured(1).toInt(),
                     size.captured(2).toInt());
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

// The unlock views laid out here as the program lays them out, over a store in the state the program's is in,
// to find where their keys are. Nothing of them is mapped on the display.
class UnlockLayout {
public:
    UnlockLayout()
        : executor_(std::make_shared<ManualExecutor>()),
          clock_(std::make_shared<TestClock>(executor_)),
          texts_(std::make_shared<InMemoryUserDefaults>(), "en_US.UTF-8"),
          localAuth_(FakeLocalAuth::make()),
          focus_(FakeOverlayFocus::make()) {
        localAuth_->available = false;
    }

    // The centre of `digit` on the lock screen card of the primary monitor `primary`, the card as a PIN
    // lock shows it after `failures` failed attempts.
    QPoint panelKey(const QRect& primary, int digit, int failures) {
        Store<UnlockFeature> store(stateAfter(failures), UnlockFeature{}, executor_, dependencies());
        UnlockPanel panel(UnlockStoreRef::of(store), UnlockMethod::pin, false, {}, {}, texts_);
        layOut(panel);
        const QRect frame = LockOverlayView::unlockPanelFrame(primary.size(), panel.sizeHint());
        PinPadButton* key = panel.pinView()->key(digit);
        return primary.topLeft() + frame.topLeft() + key->mapTo(&panel, key->rect().center());
    }

    // The centre of the password field on the lock screen card of the primary monitor `primary`.
    QPoint passwordField(const QRect& primary) {
        Store<UnlockFeature> store(stateAfter(0, UnlockMethod::password), UnlockFeature{}, executor_,
                                   dependencies());
        UnlockPanel panel(UnlockStoreRef::of(store), UnlockMethod::password, false, {}, {}, texts_);
        layOut(panel);
        const QRect frame = LockOverlayView::unlockPanelFrame(primary.size(), panel.sizeHint());
        QWidget* field = panel.passwordView()->field();
        return primary.topLeft() + frame.topLeft() + field->mapTo(&panel, field->rect().center());
    }

    // The unlock sheet of a lock by `method` after `failures` failed attempts: its size and, for a PIN
    // lock, the centres of its digit keys in it.
    struct SheetLayout {
        QSize size;
        std::vector<QPoint> keys;  // by digit
    };
    SheetLayout sheet(UnlockMethod method, int failures) {
        Store<UnlockFeature> store(stateAfter(failures, method), UnlockFeature{}, executor_, dependencies());
        BiometricAvailability availability(executor_, localAuth_->client());
        auto content = std::make_unique<UnlockSheetView>(UnlockStoreRef::of(store), texts_, availability);
        UnlockSheetView* view = content.get();
        UnlockSheet shown(std::move(content));
        layOut(shown);
        SheetLayout result{shown.size(), {}};
        if (PinEntryView* pin = view->pinEntry()) {
            for (int digit = 0; digit <= 9; ++digit) {
                PinButton* key = pin->key(digit);
                result.keys.push_back(key->mapTo(&shown, key->rect().center()));
            }
        }
        return result;
    }

private:
    static UnlockFeature::State stateAfter(int failures, UnlockMethod method = UnlockMethod::pin) {
        auto state = UnlockFeature::make(method, 4, std::string(64, '0'), std::string(64, '0'));
        state.failedAttempts = failures;
        state.showHint = failures >= 3;
        return state;
    }
    std::shared_ptr<const DependencyValues> dependencies() const {
        return withDependencies(DependencyValues(DependencyContext::test), [this](DependencyValues& d) {
            d.set<ContinuousClockKey>(clock_);
            d.set<LocalAuthClientKey>(localAuth_->client());
            d.set<OverlayFocusClientKey>(focus_->client());
        });
    }
    static void layOut(QWidget& widget) {
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.show();
        QApplication::processEvents();
        widget.adjustSize();
        QApplication::processEvents();
    }

    std::shared_ptr<ManualExecutor> executor_;
    std::shared_ptr<TestClock> clock_;
    LocalizationManager texts_;
    std::shared_ptr<FakeLocalAuth> localAuth_;
    std::shared_ptr<FakeOverlayFocus> focus_;
};

// Waits, with the event loop running, until `condition` holds or `limit` passes.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}

}  // namespace lumenvale::onx11
