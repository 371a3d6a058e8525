/*
 * Builds what each scene renders over: an app store backed by fakes, plus helpers that run the Qt
 * event loop. The keychain, local-auth and defaults fakes belong to the stage, so a scene can fill
 * them in before calling makeStore. makeStore then puts them, with new fakes for every other
 * client, into test-context dependencies. The clock and the store share the stage's single
 * main-thread executor.
 */
#include "Stage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "Clients/Fakes/FakeEventTap.h"
#include "Clients/Fakes/FakeFilePanel.h"
#include "Clients/Fakes/FakeHotkey.h"
#include "Clients/Fakes/FakeInputCapture.h"
#include "Clients/Fakes/FakeLaunchAtLogin.h"
#include "Clients/Fakes/FakeLogFile.h"
#include "Clients/Fakes/FakeScreen.h"
#include "Clients/Fakes/FakeSystemSettings.h"
#include "Clients/Fakes/FakeVideoReverser.h"
#include "Platform/QtMainExecutor.h"
#include "Runtime/Clock.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/UserDefaults.h"

namespace lumenvale::screenshots {

Stage::Stage() : executor(std::make_shared<QtMainExecutor>()) {}

Stage::~Stage() {
    // Drops the store explicitly first, while the executor and the fakes it was built over are
    // still alive.
    store.reset();
}

void Stage::makeStore(AppFeature::State state) {
    // Starts from the test context and overrides each client, so nothing a scene triggers reaches
    // real services.
    dependencies = withDependencies(DependencyValues(DependencyContext::test), [this](DependencyValues& d) {
        d.set<KeychainClientKey>(keychain->client());
        d.set<LocalAuthClientKey>(localAuth->client());
        d.set<UserDefaultsKey>(defaults);
        d.set<EventTapClientKey>(FakeEventTap::make()->client());
        d.set<ScreenClientKey>(FakeScreen::make()->client());
        d.set<LaunchAtLoginClientKey>(FakeLaunchAtLogin::make()->client());
        d.set<HotkeyClientKey>(FakeHotkey::make()->client());
        d.set<LogFileClientKey>(FakeLogFile::make()->client());
        d.set<InputCaptureClientKey>(FakeInputCapture::make(true)->client());
        d.set<SystemSettingsClientKey>(FakeSystemSettings::make()->client());
        // The clock runs on the same executor as the store, so its timers fire only while waitFor
        // or settle pump events.
        d.set<ContinuousClockKey>(std::make_shared<ContinuousClock>(executor));
    });
    // A second call replaces the earlier store but keeps the same keychain, local-auth and
    // defaults fakes.
    store = std::make_unique<Store<AppFeature>>(std::move(state), AppFeature{}, executor, dependencies);
}

bool Stage::waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // Checks `done` before each turn; each turn runs events for up to 20 ms, then sleeps 5 ms.
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Checks once more, so a condition that became true during the last turn still counts as
    // success.
    return done();
}

void Stage::settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    // Runs for at least `ms`, even when nothing is pending.
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

}  // namespace lumenvale::screenshots
