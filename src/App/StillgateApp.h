#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "App/AppFeature.h"
#include "App/UnlockSheet.h"
#include "Runtime/MainExecutor.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QSocketNotifier;

namespace lumenvale {

class LockOverlayPresenting;
class MenuBarContentView;
class MenuBarExtra;
class MenuBarIconView;
class SettingsScene;
class SingleInstance;

// The application entry: registers the live services, makes the one root store of the process, and then
// either offers to install from the AppImage, or makes sure it is the only instance and puts up the tray
// item with its menu. Runs until the user quits or a signal (SIGTERM, SIGINT, SIGHUP) asks the process to
// end; then a lock ends and what it set up is undone first.
class StillgateApp {
public:
    // The parts of the app that come with other work. Each is optional: until one is here, the menu does
    // not offer what it would open.
    struct Surfaces {
        UnlockSheetContentFactory unlockSheet;  // the menu's unlock sheet content
        // The settings window over the root store: the menu's Settings item opens it, and another start of
        // the app brings it forward while it is shown.
        std::function<std::unique_ptr<SettingsScene>(Store<AppFeature>&)> settingsWindow;
    };

    explicit StillgateApp(Surfaces surfaces);
    ~StillgateApp();
    StillgateApp(const StillgateApp&) = delete;
    StillgateApp& operator=(const StillgateApp&) = delete;

    int run();

private:
    void installSignalHandlers();
    void terminate(int signalNumber);
    void startInstallFlow();
    void startMenuBar(Surfaces surfaces);

    std::shared_ptr<MainExecutor> executor_;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
    std::unique_ptr<Store<AppFeature>> store_;
    ObserverToken terminationObserver_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<SettingsScene> settings_;
    std::unique_ptr<MenuBarContentView> content_;
    std::unique_ptr<MenuBarIconView> icon_;
    std::unique_ptr<MenuBarExtra> extra_;
    std::optional<int> exitStatus_;
};

}  // namespace lumenvale
