#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "Features/Lock/OverlayPlatform.h"
#include "Platform/X11/OverlayStackGuard.h"
#include "Runtime/Clock.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/MainExecutor.h"

class QScreen;
class QWidget;

namespace lumenvale {

class EventTapManager;
class LiveOpacityManager;
class LocalizationManager;
class LogindClient;
class SystemLockScreenWatcher;

// The overlay manager's screens and windows on X11 through Qt: one LockOverlayWindow per QScreen showing a
// LockOverlayView, plain cover windows the X server fills, the input capture's overlay fields and hold, and
// the wake (logind), system lock screen and screen configuration events. While any of its windows is
// shown, they and the windows that belong above them (the unlock sheet) are kept mapped and above every
// other window, and the input that the lock lets through goes to them alone.
class QtOverlayPlatform final : public QObject, public OverlayPlatform {
public:
    struct Dependencies {
        EventTapManager* eventTap = nullptr;                  // told of the overlay; may be null
        LogindClient* logind = nullptr;                       // wake; may be null
        SystemLockScreenWatcher* systemLockScreen = nullptr;  // may be null
        LiveOpacityManager* liveOpacity = nullptr;
        LocalizationManager* localization = nullptr;
        std::shared_ptr<MainExecutor> executor;
        std::shared_ptr<Clock> clock;
        std::function<std::chrono::system_clock::time_point()> date;
        // The clients of the overlays' unlock stores; the current values when none are given.
        std::shared_ptr<const DependencyValues> unlockDependencies;
    };

    // The app's: the shared input capture, logind client, watchers and managers.
    static Dependencies liveDependencies();

    explicit QtOverlayPlatform(Dependencies dependencies);
    ~QtOverlayPlatform() override;

    std::vector<OverlayScreen> screens() const override;
    std::optional<std::uintptr_t> mainScreen() const override;
    std::unique_ptr<OverlayWindow> makeOverlayWindow(const OverlayScreen& screen, LockOverlayContent content,
                                                     OverlayCreation creation, OverlayHost& host) override;
    std::unique_ptr<OverlayWindow> makeOpeningCover(const OverlayScreen& screen,
                                                    const LockOverlayContent& content) override;
    std::unique_ptr<OverlayWindow> makeCoverWindow(const ScreenRect& area,
                                                   const CodableColor& color) override;
    std::vector<ScreenRect> unclaimedAreas() const override;
    void activateApplication() override;
    void setOverlayVisible(bool visible) override;
    void setOverlayScreenCount(int count) override;
    void holdInput(std::function<void()> held) override;
    void releaseInput() override;
    ObserverToken observeWake(std::function<void()> handler) override;
    ObserverToken observeSystemUnlock(std::function<void()> handler) override;
    ObserverToken observeScreenChanges(std::function<void()> handler) override;
    ObserverToken observeWindowLoss(std::function<void(OverlayWindow&)> handler) override;

    // Between Qt's global coordinates (y down) and the manager's (y up from the primary screen's bottom).
    static ScreenRect toScreenRect(const QRect& rect);
    static QRect toQRect(const ScreenRect& rect);

    // The overlay windows on screen now, in the order they were made.
    std::vector<QWidget*> shownWindows() const;
    // Every window of the lock on screen now, bottom first, as the stack guard keeps them: overlays and
    // covers in the order they were made, each with its place, then a window that belongs above them.
    std::vector<OverlayStackGuard::KeptWindow> keptWindows() const;
    OverlayStackGuard* stackGuard() const { return guard_.get(); }
    // Where the keys go: the window above the overlays while one is shown, else the primary overlay.
    QWidget* keyWindow() const;
    // The window of the lock at a point in Qt's global coordinates that takes clicks.
    QWidget* windowAt(QPoint global) const;

private:
    class WindowHandle;
    class CoverHandle;
    class ColourHandle;
    struct Shown {
        xcb_window_t window;
        QPointer<QWidget> widget;  // none for a cover
        OverlayWindow* handle;
        QRect place;  // in the root window's pixels
    };

    void flush();
    void track(xcb_window_t window, QWidget* widget, OverlayWindow* handle, const QRect& place);
    void untrack(OverlayWindow* handle);
    void onWindowLost(xcb_window_t window);
    void screenConfigurationChanged();

    Dependencies dependencies_;
    std::vector<Shown> shown_;
    QPointer<QWidget> keyWindow_;
    std::shared_ptr<std::function<void(OverlayWindow&)>> lossHandler_;
    std::unique_ptr<OverlayStackGuard> guard_;
    std::shared_ptr<std::function<void()>> screenHandler_;
    bool screenChangePending_ = false;
};

}  // namespace lumenvale
