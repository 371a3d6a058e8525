#pragma once

#include <memory>

#include "App/AppFeature.h"
#include "Runtime/Store.h"

namespace lumenvale {

class SettingsView;

// The app's one settings window over the root store. It is made at the first open and then kept: closing
// it only hides it, so what it holds (an unfinished first-run set-up, say) is there at the next open.
class SettingsScene {
public:
    explicit SettingsScene(Store<AppFeature>& store);
    ~SettingsScene();
    SettingsScene(const SettingsScene&) = delete;
    SettingsScene& operator=(const SettingsScene&) = delete;

    static std::unique_ptr<SettingsScene> make(Store<AppFeature>& store);

    // Shows the window (its content checks the configuration again when it was hidden) and brings it to
    // the front.
    void open();
    // Another start of the app asked this one to come forward: a shown window comes to the front. Answers
    // whether it did.
    bool comeForward();

    // None until the first open.
    SettingsView* window() const { return window_.get(); }

private:
    Store<AppFeature>& store_;
    std::unique_ptr<SettingsView> window_;
};

}  // namespace lumenvale
