// The settings window: the page as a user with a PIN sees it, and the first-run set-up.

#include <QApplication>
#include <QScrollArea>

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

std::unique_ptr<QWidget> settingsPage(Stage& stage) {
    stage.keychain->items["pin"] = "2580";
    stage.makeStore(sampleState());
    auto window = showSettings(stage);
    // The whole page, not only what the first screen shows of it.
    if (SettingsMainContentView* page = window->mainContentView()) {
        QWidget* column = page->scrollArea()->widget();
        const int width = SettingsMainContentView::kWidth;
        const int height =
            column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
        window->resize(SettingsMainContentView::kWidth,
                       std::max(SettingsMainContentView::kIdealHeight, height));
        Stage::settle(100);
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
        {"first-run", firstRunSetup},
    };
}

}  // namespace lumenvale::screenshots
