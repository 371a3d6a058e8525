#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "Features/Lock/LockOverlayContent.h"

namespace lumenvale::testing {

// The overlay manager as the presenter sees it: keeps the factory from a show until the next show or the
// hide, and builds the content of a window on request, as the manager does at every (re)creation.
class RecordingLockOverlays final : public LockOverlayPresenting {
public:
    void showLockScreen(LockOverlayContentFactory made) override {
        ++shows;
        factory = std::move(made);
        if (onShow) {
            onShow();
        }
    }
    void hideAllOverlays() override {
        ++hides;
        factory.reset();
    }

    LockOverlayContent build(const ScreenPlacement& placement) const { return (*factory)(placement); }

    int shows = 0;
    int hides = 0;
    std::optional<LockOverlayContentFactory> factory;
    std::function<void()> onShow;
};

}  // namespace lumenvale::testing
