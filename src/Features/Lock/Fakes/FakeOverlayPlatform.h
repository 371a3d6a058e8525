#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Features/Lock/OverlayPlatform.h"

namespace lumenvale {

// Screens a test sets up and windows that only record what is done to them, for the overlay manager
// without a display. Every call lands in `journal` in order, such as "overlay 1 key" or "visible true".
class FakeOverlayPlatform final : public OverlayPlatform {
public:
    struct Window {
        int serial = 0;  // in order of creation, overlays and covers alike
        bool isCover = false;
        bool isOpening = false;  // a lock's opening cover: numbered apart, by its screen
        ScreenRect frame;
        std::optional<LockOverlayContent> content;  // overlays only
        OverlayCreation creation = OverlayCreation::firstOfLock;
        CodableColor color;  // covers only
        OverlayHost* host = nullptr;
        bool open = true;
    };

    std::vector<OverlayScreen> screenList;
    std::optional<std::uintptr_t> mainScreenID;
    std::vector<ScreenRect> unclaimed;  // parts of the display no screen claims

    std::vector<std::shared_ptr<Window>> windows;        // every window ever made
    std::vector<std::shared_ptr<Window>> openingCovers;  // every opening cover ever made
    std::shared_ptr<Window> keyWindow;
    std::vector<std::string> journal;
    bool overlayVisible = false;
    int overlayScreenCount = 0;
    int activations = 0;
    bool inputHeld = false;
    // Whether the input can be held at once; without, it is held when the test calls grantInput().
    bool inputAvailable = true;

    // Two screens side by side, the first one main: 1920×1080 and 2560×1440.
    static std::vector<OverlayScreen> twoScreens();

    std::vector<std::shared_ptr<Window>> openOverlays() const;
    std::vector<std::shared_ptr<Window>> openCovers() const;

    // The input becomes free: a hold that waits for it gets it.
    void grantInput();

    // Fire the system events; nothing happens unless someone observes them.
    void emitWake();
    void emitSystemUnlock();
    void emitScreenChange();
    // Another program destroys the window of this serial.
    void emitWindowLoss(int serial);
    bool isObservingWake() const { return static_cast<bool>(*wake_); }
    bool isObservingSystemUnlock() const { return static_cast<bool>(*systemUnlock_); }
    bool isObservingScreenChanges() const { return static_cast<bool>(*screenChange_); }

    std::vector<OverlayScreen> screens() const override { return screenList; }
    std::optional<std::uintptr_t> mainScreen() const override { return mainScreenID; }
    std::unique_ptr<OverlayWindow> makeOverlayWindow(const OverlayScreen& screen, LockOverlayContent content,
                                                     OverlayCreation creation, OverlayHost& host) override;
    std::unique_ptr<OverlayWindow> makeOpeningCover(const OverlayScreen& screen,
                                                    const LockOverlayContent& content) override;
    std::unique_ptr<OverlayWindow> makeCoverWindow(const ScreenRect& area,
                                                   const CodableColor& color) override;
    std::vector<ScreenRect> unclaimedAreas() const override { return unclaimed; }
    void activateApplication() override;
    void setOverlayVisible(bool visible) override;
    void setOverlayScreenCount(int count) override;
    void holdInput(std::function<void()> held) override;
    void releaseInput() override;
    ObserverToken observeWake(std::function<void()> handler) override;
    ObserverToken observeSystemUnlock(std::function<void()> handler) override;
    ObserverToken observeScreenChanges(std::function<void()> handler) override;
    ObserverToken observeWindowLoss(std::function<void(OverlayWindow&)> handler) override;

private:
    class Handle;
    using Slot = std::shared_ptr<std::function<void()>>;
    ObserverToken observe(const Slot& slot, std::function<void()> handler, const char* name);
    std::string nameOf(const Window& window) const;

    Slot wake_ = std::make_shared<std::function<void()>>();
    Slot systemUnlock_ = std::make_shared<std::function<void()>>();
    Slot screenChange_ = std::make_shared<std::function<void()>>();
    std::shared_ptr<std::function<void(OverlayWindow&)>> windowLoss_ =
        std::make_shared<std::function<void(OverlayWindow&)>>();
    std::vector<Handle*> handles_;  // the windows not yet closed
    std::function<void()> waitingForInput_;
};

}  // namespace lumenvale
