/*
 * Makes the settings window on the first open and keeps it, so each later open shows the same
 * SettingsView again.
 */
#include "App/SettingsScene.h"

#include "App/SettingsView.h"
#include "App/SettingsWindowLookup.h"

namespace lumenvale {

SettingsScene::SettingsScene(Store<AppFeature>& store) : store_(store) {}

SettingsScene::~SettingsScene() = default;

std::unique_ptr<SettingsScene> SettingsScene::make(Store<AppFeature>& store) {
    return std::make_unique<SettingsScene>(store);
}

void SettingsScene::open() {
    if (!window_) {
        window_ = std::make_unique<SettingsView>(store_);
    }
    window_->show();
    bringWindowToFront(window_.get());
}

bool SettingsScene::comeForward() {
    // A window that was never made, or was hidden by a close, is not raised, and the answer is
    // false.
    if (!window_ || !window_->isVisible()) {
        return false;
    }
    bringWindowToFront(window_.get());
    return true;
}

}  // namespace lumenvale
