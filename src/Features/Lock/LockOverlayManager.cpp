/*
 * Drives the lock's windows through the OverlayPlatform. showLockScreen holds input first and then
 * opens the windows from a token-checked callback. recreateOverlays replaces every window with
 * fresh ones built by the content factory, and hideAllOverlays closes everything and releases
 * input. overlayWindows_ holds the overlays, coverWindows_ the plain covers, and lostWindows_ the
 * overlays another program destroyed; coverUncoveredAreas fills whatever none of them covers.
 * Observers for wake, system unlock, screen changes and window loss are installed on opening and
 * cancelled on hide, and they schedule work through after(), guarded by alive_. Recreations wait
 * while a fingerprint prompt runs and are debounced through lastRecreationTime_ and
 * deferredRequest_.
 */
#include "Features/Lock/LockOverlayManager.h"

#include <algorithm>
#include <utility>

#include "Features/Lock/ScreenGeometry.h"
#include "Services/FileLog.h"

namespace lumenvale {

LockOverlayManager::LockOverlayManager(std::shared_ptr<OverlayPlatform> platform,
                                       std::shared_ptr<Clock> clock)
    : platform_(std::move(platform)), clock_(std::move(clock)) {}

// Observers are cancelled before any window goes, so no platform callback reaches a half-destroyed
// manager. alive_ is destroyed with the members, which expires the weak pointers held by pending
// work.
LockOverlayManager::~LockOverlayManager() {
    removeObservers();
    coverWindows_.clear();
    overlayWindows_.clear();
}

void LockOverlayManager::showLockScreen(LockOverlayContentFactory factory) {
    // Showing again drops any prompt state; bumping authGeneration_ makes endBiometricAuth ignore
    // a token handed out before this showing.
    isBiometricAuthInFlight_ = false;
    pendingRecreate_ = false;
    deferredRequest_.reset();
    ++authGeneration_;
    contentFactory_ = std::move(factory);
    // Input first: no window of the lock maps while another program could still take the keyboard.
    platform_->holdInput([this, token = ++showToken_, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired() && token == showToken_) {
            openLockScreen();
        }
    });
}

void LockOverlayManager::openLockScreen() {
    // Shown again: the new windows go up before the old ones go.
    auto replaced = std::move(overlayWindows_);
    auto replacedCovers = std::move(coverWindows_);
    overlayWindows_.clear();
    coverWindows_.clear();
    lostWindows_.clear();
    auto contents = overlayContents();
    // The lock's colour on every screen at once; the overlays, made one screen after another, replace it.
    std::vector<std::unique_ptr<OverlayWindow>> opening;
    // One cover per screen in the content's colour, brought to the front at once; these are
    // destroyed only after the overlays and the gap covers exist.
    for (const auto& [screen, content] : contents) {
        opening.push_back(platform_->makeOpeningCover(screen, content));
        opening.back()->orderFrontRegardless();
    }
    createOverlays(std::move(contents), OverlayCreation::firstOfLock);
    coverUncoveredAreas();
    replaced.clear();
    replacedCovers.clear();
    opening.clear();
    // Observers are installed only once the windows are up; each install cancels its earlier token
    // first, so showing twice leaves one observer of each kind.
    isShowing_ = true;
    platform_->setOverlayVisible(true);
    platform_->activateApplication();
    installWakeObserver();
    installSessionUnlockObserver();
    installScreenChangeObserver();
    installWindowLossObserver();
}

// The reverse of opening: windows and covers go, every pending token becomes stale, the observers
// are cancelled and input is released last. Scheduled recreations that still run stop at the
// isShowing_ check.
void LockOverlayManager::hideAllOverlays() {
    platform_->setOverlayVisible(false);
    closeAllWindows();
    coverWindows_.clear();
    lostWindows_.clear();
    isShowing_ = false;
    isBiometricAuthInFlight_ = false;
    pendingRecreate_ = false;
    deferredRequest_.reset();
    ++authGeneration_;
    ++showToken_;
    removeObservers();
    contentFactory_ = nullptr;
    platform_->releaseInput();
}

void LockOverlayManager::closeAllWindows() {
    for (auto& window : overlayWindows_) {
        window.reset();
    }
    overlayWindows_.clear();
    // Reports zero screens to the platform.
    platform_->setOverlayScreenCount(0);
}

std::vector<std::pair<OverlayScreen, LockOverlayContent>> LockOverlayManager::overlayContents() {
    std::vector<std::pair<OverlayScreen, LockOverlayContent>> contents;
    // Empty when no factory is set or the platform reports no screens; createOverlays then makes
    // nothing.
    if (!contentFactory_) {
        fileLog("Cannot create overlays - no content factory", FileLogLevel::warning);
        return contents;
    }
    const std::vector<OverlayScreen> screens = platform_->screens();
    if (screens.empty()) {
        fileLog("No screens found - cannot create overlay", FileLogLevel::error);
        return contents;
    }
    // The primary is the platform's main screen, or the first screen when there is none. Example:
    // two screens and no main screen give placements {0,2,true} and {1,2,false}.
    const std::uintptr_t primary = platform_->mainScreen().value_or(screens.front().id);
    std::vector<ScreenRect> frames;
    frames.reserve(screens.size());
    for (const OverlayScreen& screen : screens) {
        frames.push_back(screen.frame);
    }
    // One span entry per frame, in the same order, so spans[i] belongs to screens[i].
    const std::vector<ScreenSpanInfo> spans = computeScreenSpanInfo(frames);
    contents.reserve(screens.size());
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const ScreenPlacement placement{static_cast<int>(i), static_cast<int>(screens.size()),
                                        screens[i].id == primary, spans[i]};
        LockOverlayContent content = contentFactory_(placement);
        // The placement is written over whatever the factory put into the content, so it always
        // matches the screen it is shown on.
        content.placement = placement;
        contents.emplace_back(screens[i], std::move(content));
    }
    return contents;
}

void LockOverlayManager::createOverlays(OverlayCreation creation) {
    createOverlays(overlayContents(), creation);
}

void LockOverlayManager::createOverlays(std::vector<std::pair<OverlayScreen, LockOverlayContent>> contents,
                                        OverlayCreation creation) {
    if (contents.empty()) {
        return;
    }
    for (auto& [screen, content] : contents) {
        const bool isPrimary = content.placement.isPrimaryScreen;
        // Each content overwrites coverColor_, so the covers take the colour of the last screen in
        // the platform's order.
        coverColor_ = content.overlayColor;
        // The manager itself is passed as the OverlayHost of the window.
        auto window = platform_->makeOverlayWindow(screen, std::move(content), creation, *this);
        window->orderFrontRegardless();
        if (isPrimary) {
            // Only the primary screen's overlay becomes key, after it is ordered front like the
            // others.
            window->makeKeyAndOrderFront();
        }
        overlayWindows_.push_back(std::move(window));
    }
    platform_->setOverlayScreenCount(static_cast<int>(overlayWindows_.size()));
}

void LockOverlayManager::recreateOverlays() {
    recreateOverlays(clock_->now(), true);
}

void LockOverlayManager::recreateOverlays(Instant requestedAt, bool debounced) {
    // The checks run in order: not showing, then a prompt in flight (remembered in
    // pendingRecreate_), then a stale request, then the debounce.
    if (!isShowing_ || !contentFactory_) {
        fileLog("Cannot recreate overlays - not showing or no content factory", FileLogLevel::warning);
        return;
    }
    if (isBiometricAuthInFlight_) {
        pendingRecreate_ = true;
        return;
    }
    // Example: a request for something at t=10 while the last recreation ran at t=11 is dropped.
    if (lastRecreationTime_ && requestedAt < *lastRecreationTime_) {
        return;  // a recreation since then shows what changed
    }
    const Instant now = clock_->now();
    // Example: last recreation at t=0, request at t=1.5. One timer fires at t=2, where the
    // earliest waiting request runs undebounced, and t=0 is not after it, so it goes ahead.
    // Exactly 2 s after the last recreation still counts as too soon.
    if (debounced && lastRecreationTime_ && now - *lastRecreationTime_ <= recreationDebounceInterval) {
        // Too soon after the last one, but what changed must still be shown: at the window's end.
        if (!deferredRequest_) {
            // A timer is scheduled only when no request is waiting, so one window's requests share
            // a single timer.
            after(*lastRecreationTime_ + recreationDebounceInterval - now, [this] {
                // exchange empties the slot before the call; a slot emptied meanwhile by show,
                // hide or a prompt makes the timer do nothing.
                if (const auto request = std::exchange(deferredRequest_, std::nullopt)) {
                    recreateOverlays(*request, false);
                }
            });
        }
        deferredRequest_ = std::min(deferredRequest_.value_or(requestedAt), requestedAt);
        return;
    }
    // The time is stamped before the screen check, so a failed attempt still starts a debounce
    // window.
    lastRecreationTime_ = now;
    if (platform_->screens().empty()) {
        fileLog("No screens available for overlay recreation", FileLogLevel::error);
        return;
    }
    // The new windows go up over the old ones before those go: no moment shows the desktop.
    platform_->setOverlayVisible(false);
    auto replaced = std::move(overlayWindows_);
    auto replacedCovers = std::move(coverWindows_);
    overlayWindows_.clear();
    coverWindows_.clear();
    // The lost overlays are among those replaced, so their marks go with them.
    lostWindows_.clear();
    createOverlays(OverlayCreation::recreation);
    coverUncoveredAreas();
    replaced.clear();
    replacedCovers.clear();
    platform_->activateApplication();
    platform_->setOverlayVisible(true);
}

std::int64_t LockOverlayManager::beginBiometricAuth() {
    // Every begin hands out a new token, so the end of an earlier prompt cannot clear the flag of
    // a later one.
    ++authGeneration_;
    isBiometricAuthInFlight_ = true;
    return authGeneration_;
}

void LockOverlayManager::endBiometricAuth(std::int64_t token) {
    if (token != authGeneration_) {
        return;
    }
    isBiometricAuthInFlight_ = false;
    if (pendingRecreate_) {
        pendingRecreate_ = false;
        // Clearing the last time lets the held recreation pass the staleness check.
        lastRecreationTime_.reset();
        recreateOverlays(clock_->now(), false);
    }
}

void LockOverlayManager::restoreFocus() {
    // Nothing happens while hidden, with no overlays, or under a fingerprint prompt.
    if (!isShowing_ || overlayWindows_.empty() || isBiometricAuthInFlight_) {
        return;
    }
    platform_->activateApplication();
    // Prefers the overlay whose frame meets the main screen and has its exact size; failing that,
    // the first overlay becomes key.
    if (const auto main = platform_->mainScreen()) {
        const std::vector<OverlayScreen> screens = platform_->screens();
        const auto screen = std::find_if(screens.begin(), screens.end(),
                                         [&](const OverlayScreen& s) { return s.id == *main; });
        if (screen != screens.end()) {
            const ScreenRect target = screen->frame;
            for (const auto& window : overlayWindows_) {
                const ScreenRect frame = window->frame();
                if (intersects(frame, target) && frame.width == target.width &&
                    frame.height == target.height) {
                    window->makeKeyAndOrderFront();
                    return;
                }
            }
        }
    }
    overlayWindows_.front()->makeKeyAndOrderFront();
}

void LockOverlayManager::installWakeObserver() {
    wakeObserver_.cancel();
    wakeObserver_ = platform_->observeWake([this] {
        if (!isShowing_) {
            return;
        }
        fileLog("System woke from sleep - scheduling overlay restoration...", FileLogLevel::warning);
        const Instant woke = clock_->now();
        // Focus comes back 2.5 s after the wake and the recreation 0.5 s later. It is dated at the
        // wake, so a recreation run since then makes it stale.
        after(wakeRestoreDelay, [this, woke] {
            restoreFocus();
            after(wakeRecreateDelay, [this, woke] { recreateOverlays(woke, true); });
        });
    });
}

void LockOverlayManager::installSessionUnlockObserver() {
    sessionUnlockObserver_.cancel();
    sessionUnlockObserver_ = platform_->observeSystemUnlock([this] {
        if (!isShowing_) {
            return;
        }
        restoreFocus();
        const Instant ended = clock_->now();
        // Focus comes back at once; the recreation follows 0.5 s later, dated when the system lock
        // ended.
        after(systemUnlockRecreateDelay, [this, ended] { recreateOverlays(ended, true); });
    });
}

void LockOverlayManager::installScreenChangeObserver() {
    screenChangeObserver_.cancel();
    screenChangeObserver_ = platform_->observeScreenChanges([this] {
        if (!isShowing_) {
            return;
        }
        fileLog("Screen configuration changed while locked - scheduling overlay recreation...",
                FileLogLevel::warning);
        // Until the recreation, nothing of the desktop may show where a screen appeared or grew.
        coverUncoveredAreas();
        const Instant changed = clock_->now();
        // Dated at the change, so one recreation answers a burst of changes that all came before
        // it.
        after(screenChangeRecreateDelay, [this, changed] { recreateOverlays(changed, true); });
    });
}

void LockOverlayManager::installWindowLossObserver() {
    windowLossObserver_.cancel();
    windowLossObserver_ =
        platform_->observeWindowLoss([this](OverlayWindow& window) { onWindowLost(window); });
}

void LockOverlayManager::onWindowLost(OverlayWindow& lost) {
    if (!isShowing_) {
        return;
    }
    const auto isLost = [&lost](const std::unique_ptr<OverlayWindow>& window) {
        return window.get() == &lost;
    };
    const bool overlay = std::any_of(overlayWindows_.begin(), overlayWindows_.end(), isLost);
    // One line per episode: another program destroying our windows in a loop must not flood the log.
    const Instant now = clock_->now();
    // lastLossLogged_ is stamped on every loss, not only on logged ones, so losses less than a
    // second apart keep extending one episode and log once.
    if (!lastLossLogged_ || now - *lastLossLogged_ > std::chrono::seconds(1)) {
        fileLog("Lock screen window destroyed by another program - covering its place and making it again",
                FileLogLevel::warning);
    }
    lastLossLogged_ = now;
    // Its place is covered at once; a lost cover is simply replaced, a lost overlay is made again.
    std::erase_if(coverWindows_, isLost);
    if (overlay) {
        // Marked so that coverUncoveredAreas treats its frame as uncovered and puts a cover there.
        lostWindows_.push_back(&lost);
    }
    coverUncoveredAreas();
    if (overlay) {
        recreateOverlays(now, true);
    }
}

void LockOverlayManager::removeObservers() {
    wakeObserver_.cancel();
    sessionUnlockObserver_.cancel();
    screenChangeObserver_.cancel();
    windowLossObserver_.cancel();
}

// Areas to cover are every screen frame plus the areas no screen claims. Covered areas are the
// frames of the overlays not marked lost plus the existing covers, and each remainder gets a new
// cover. Covers only accumulate until the next opening or recreation clears them.
void LockOverlayManager::coverUncoveredAreas() {
    std::vector<ScreenRect> areas;
    for (const OverlayScreen& screen : platform_->screens()) {
        areas.push_back(screen.frame);
    }
    for (const ScreenRect& area : platform_->unclaimedAreas()) {
        areas.push_back(area);
    }
    std::vector<ScreenRect> covered;
    for (const auto& window : overlayWindows_) {
        if (std::find(lostWindows_.begin(), lostWindows_.end(), window.get()) == lostWindows_.end()) {
            covered.push_back(window->frame());
        }
    }
    for (const auto& window : coverWindows_) {
        covered.push_back(window->frame());
    }
    for (const ScreenRect& area : uncoveredAreas(areas, covered)) {
        auto cover = platform_->makeCoverWindow(area, coverColor_);
        cover->orderFrontRegardless();
        coverWindows_.push_back(std::move(cover));
    }
}

void LockOverlayManager::after(Duration delay, std::function<void()> work) {
    // Work scheduled here is dropped when the manager is gone by its time. A hide does not drop
    // it; the work itself checks the state.
    clock_->scheduleAt(clock_->now() + delay, [alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (!alive.expired()) {
            work();
        }
    });
}

}  // namespace lumenvale
