// The settings window: the page as a user with a PIN and a background video sees it, the unlock-method page,
// and the first-run set-up.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>

#include "App/SettingsMainContentView.h"
#include "App/SettingsView.h"
#include "Scenes.h"

namespace lumenvale::screenshots {
namespace {

AppFeature::State sampleState() {
    AppFeature::State state;
    state.settings.lockDuration = LockDuration::minutes30;
    state.settings.showTimer = true;
    state.settings.showClock = true;
    state.settings.overlayColor = CodableColor{0.11, 0.16, 0.32, 1.0};
    state.settings.overlayOpacity = 0.85;
    state.hasConfiguredUnlockMethod = true;
    state.hasAccessibilityPermission = true;
    return state;
}

std::unique_ptr<SettingsView> showSettings(Stage& stage) {
    auto window = std::make_unique<SettingsView>(*stage.store);
    window->show();
    Stage::waitFor([&] { return window->model().content() != SettingsViewModel::Content::checking; });
    Stage::settle(700);  // the focus moves and the window's limits come on later turns
    return window;
}

// A background the user chose under a long name; its copy is a stand-in, as every service here is.
void chooseBackground(AppFeature::State& state) {
    const QString copy = QDir::home().filePath(QStringLiteral("lockscreen_background.mp4"));
    QFile file(copy);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("a stand-in for the copy of the chosen video");
    }
    state.settings.videoEnabled = true;
    state.settings.backgroundVideoPath = copy.toStdString();
    state.settings.videoOpacity = 0.6;
    state.backgroundVideoName =
        "Sunset over the bay, recorded on the last evening of the summer holidays.mp4";
}

std::unique_ptr<QWidget> settingsPage(Stage& stage) {
    stage.keychain->items["pin"] = "2580";
    AppFeature::State state = sampleState();
    chooseBackground(state);
    stage.makeStore(state);
    auto window = showSettings(stage);
    // The whole page, not only what the first screen shows of it: taller until nothing is left to scroll
    // (a text that wraps differently at the new width changes the height once more).
    if (SettingsMainContentView* page = window->mainContentView()) {
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        for (int round = 0; round < 5 && bar->maximum() > 0; ++round) {
            window->resize(SettingsMainContentView::kWidth, window->height() + bar->maximum());
            Stage::settle(100);
        }
    }
    return window;
}

std::unique_ptr<QWidget> unlockMethodPage(Stage& stage) {
    stage.keychain->items["pin"] = "2580";
    stage.makeStore(sampleState());
    auto window = showSettings(stage);
    if (SettingsMainContentView* page = window->mainContentView()) {
        page->openUnlockMethodPage();
        Stage::settle(500);  // the keyring and the fingerprint reader answer
    }
    return window;
}

std::unique_ptr<QWidget> firstRunSetup(Stage& stage) {
    stage.makeStore(sampleState());
    return showSettings(stage);
}

}  // namespace

std::vector<Scene> settingsScenes() {
    return {
        {"settings", settingsPage},
        {"unlock-methods", unlockMethodPage},
        {"first-run", firstRunSetup},
    };
}

}  // namespace lumenvale::screenshots
