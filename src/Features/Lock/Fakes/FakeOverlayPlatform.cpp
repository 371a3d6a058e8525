/*
 * A test double for the overlay platform that records windows and calls instead of showing
 * anything. Each window made is a shared Window record, kept in windows or openingCovers and
 * handed out through a Handle. Destroying the Handle marks the record closed, while the record
 * stays available for inspection. Calls append readable lines to journal, input holding waits for
 * grantInput when input is not available, and each observe stores one handler that the emit
 * methods invoke on demand.
 */
#include "Features/Lock/Fakes/FakeOverlayPlatform.h"

#include <algorithm>

namespace lumenvale {

// The OverlayWindow owned by the code under test. It shares its record with the platform, and
// while it lives it is listed in handles_, so emitWindowLoss can find it by serial.
class FakeOverlayPlatform::Handle final : public OverlayWindow {
public:
    Handle(FakeOverlayPlatform& platform, std::shared_ptr<Window> window)
        : platform_(platform), window_(std::move(window)) {
        platform_.handles_.push_back(this);
    }
    ~Handle() override {
        // Unlisting comes first, so a window loss emitted later cannot reach a destroyed handle.
        std::erase(platform_.handles_, this);
        window_->open = false;
        // keyWindow is cleared only when this window was the key window; closing another window
        // leaves it.
        if (platform_.keyWindow == window_) {
            platform_.keyWindow.reset();
        }
        platform_.journal.push_back(platform_.nameOf(*window_) + " closed");
    }
    ScreenRect frame() const override { return window_->frame; }
    int serial() const { return window_->serial; }
    void orderFrontRegardless() override {
        platform_.journal.push_back(platform_.nameOf(*window_) + " front");
    }
    void makeKeyAndOrderFront() override {
        platform_.keyWindow = window_;
        platform_.journal.push_back(platform_.nameOf(*window_) + " key");
    }

private:
    FakeOverlayPlatform& platform_;
    std::shared_ptr<Window> window_;
};

// Two screens with ids 1 and 2 and different frames, for tests that need more than one screen.
std::vector<OverlayScreen> FakeOverlayPlatform::twoScreens() {
    return {OverlayScreen{1, {0, 0, 1920, 1080}}, OverlayScreen{2, {1920, 0, 2560, 1440}}};
}

std::string FakeOverlayPlatform::nameOf(const Window& window) const {
    if (window.isOpening) {
        // Opening covers are numbered on their own, so their names carry "opening" to tell them
        // apart from a cover with the same number.
        return "opening cover " + std::to_string(window.serial);
    }
    return (window.isCover ? "cover " : "overlay ") + std::to_string(window.serial);
}

std::vector<std::shared_ptr<FakeOverlayPlatform::Window>> FakeOverlayPlatform::openOverlays() const {
    std::vector<std::shared_ptr<Window>> result;
    for (const auto& window : windows) {
        if (window->open && !window->isCover) {
            result.push_back(window);
        }
    }
    return result;
}

std::vector<std::shared_ptr<FakeOverlayPlatform::Window>> FakeOverlayPlatform::openCovers() const {
    std::vector<std::shared_ptr<Window>> result;
    for (const auto& window : windows) {
        if (window->open && window->isCover) {
            result.push_back(window);
        }
    }
    return result;
}

std::unique_ptr<OverlayWindow> FakeOverlayPlatform::makeOverlayWindow(const OverlayScreen& screen,
                                                                      LockOverlayContent content,
                                                                      OverlayCreation creation,
                                                                      OverlayHost& host) {
    auto window = std::make_shared<Window>();
    // The serial is the record's index in windows, which overlays and covers share: an overlay
    // made after one cover is "overlay 1".
    window->serial = static_cast<int>(windows.size());
    window->frame = screen.frame;
    window->content = std::move(content);
    window->creation = creation;
    window->host = &host;
    windows.push_back(window);
    journal.push_back(nameOf(*window) + " made");
    return std::make_unique<Handle>(*this, window);
}

std::unique_ptr<OverlayWindow> FakeOverlayPlatform::makeOpeningCover(const OverlayScreen& screen,
                                                                     const LockOverlayContent& content) {
    auto window = std::make_shared<Window>();
    // Opening covers count from 0 in openingCovers, separately from windows.
    window->serial = static_cast<int>(openingCovers.size());
    window->isCover = true;
    window->isOpening = true;
    window->frame = screen.frame;
    window->content = content;
    window->color = content.overlayColor;
    openingCovers.push_back(window);
    journal.push_back(nameOf(*window) + " made");
    return std::make_unique<Handle>(*this, window);
}

std::unique_ptr<OverlayWindow> FakeOverlayPlatform::makeCoverWindow(const ScreenRect& area,
                                                                    const CodableColor& color) {
    auto window = std::make_shared<Window>();
    // A plain cover has no content or host; only its area and colour are recorded.
    window->serial = static_cast<int>(windows.size());
    window->isCover = true;
    window->frame = area;
    window->color = color;
    windows.push_back(window);
    journal.push_back(nameOf(*window) + " made");
    return std::make_unique<Handle>(*this, window);
}

void FakeOverlayPlatform::holdInput(std::function<void()> held) {
    journal.push_back("hold input");
    // Without input, the callback waits until grantInput, replacing any callback already waiting.
    // With input, it runs at once, and "input held" is not journalled on this path.
    if (!inputAvailable) {
        waitingForInput_ = std::move(held);
        return;
    }
    inputHeld = true;
    held();
}

void FakeOverlayPlatform::grantInput() {
    inputAvailable = true;
    // exchange empties the slot before the call, so the callback runs at most once even if it
    // calls back into the platform.
    if (auto held = std::exchange(waitingForInput_, nullptr)) {
        inputHeld = true;
        journal.push_back("input held");
        held();
    }
}

void FakeOverlayPlatform::releaseInput() {
    inputHeld = false;
    // A callback still waiting for input is dropped and never runs.
    waitingForInput_ = nullptr;
    journal.push_back("release input");
}

void FakeOverlayPlatform::activateApplication() {
    ++activations;
    journal.push_back("activate");
}

void FakeOverlayPlatform::setOverlayVisible(bool visible) {
    overlayVisible = visible;
    journal.push_back(visible ? "visible true" : "visible false");
}

void FakeOverlayPlatform::setOverlayScreenCount(int count) {
    overlayScreenCount = count;
    journal.push_back("count " + std::to_string(count));
}

// Each slot holds one handler, so observing again replaces the earlier one. The token holds the
// slot only weakly and empties it when the token ends; once the slot is gone, it does nothing.
ObserverToken FakeOverlayPlatform::observe(const Slot& slot, std::function<void()> handler,
                                           const char* name) {
    *slot = std::move(handler);
    journal.push_back(std::string("observe ") + name);
    return ObserverToken([weak = std::weak_ptr<std::function<void()>>(slot)] {
        if (auto held = weak.lock()) {
            *held = nullptr;
        }
    });
}

ObserverToken FakeOverlayPlatform::observeWake(std::function<void()> handler) {
    return observe(wake_, std::move(handler), "wake");
}

ObserverToken FakeOverlayPlatform::observeSystemUnlock(std::function<void()> handler) {
    return observe(systemUnlock_, std::move(handler), "systemUnlock");
}

ObserverToken FakeOverlayPlatform::observeScreenChanges(std::function<void()> handler) {
    return observe(screenChange_, std::move(handler), "screenChanges");
}

// Works like observe, for the one handler that is given the lost window.
ObserverToken FakeOverlayPlatform::observeWindowLoss(std::function<void(OverlayWindow&)> handler) {
    *windowLoss_ = std::move(handler);
    journal.push_back("observe windowLoss");
    return ObserverToken([weak = std::weak_ptr<std::function<void(OverlayWindow&)>>(windowLoss_)] {
        if (auto held = weak.lock()) {
            *held = nullptr;
        }
    });
}

void FakeOverlayPlatform::emitWindowLoss(int serial) {
    // Only live handles are searched, in order of creation, and the first with the serial gets the
    // handler; an unknown or closed serial does nothing.
    for (Handle* handle : handles_) {
        if (handle->serial() == serial) {
            // The handler is copied before the call, so it stays alive even if it stops observing
            // from inside.
            if (auto handler = *windowLoss_) {
                handler(*handle);
            }
            return;
        }
    }
}

void FakeOverlayPlatform::emitWake() {
    // As with window loss, a copy is called, and an empty slot does nothing.
    if (auto handler = *wake_) {
        handler();
    }
}

void FakeOverlayPlatform::emitSystemUnlock() {
    if (auto handler = *systemUnlock_) {
        handler();
    }
}

void FakeOverlayPlatform::emitScreenChange() {
    if (auto handler = *screenChange_) {
        handler();
    }
}

}  // namespace lumenvale
