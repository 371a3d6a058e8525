/*
 * Implements OverlayPlatform on X11 through Qt. It makes three kinds of window, each wrapped in a
 * handle: full overlays carrying a LockOverlayView, colour windows filled by the server, and plain
 * covers. Handles register their native window with the platform when ordered front and unregister
 * when destroyed. shown_ holds the registered windows, which are passed to an OverlayStackGuard
 * that keeps them on top and reports the ones lost. Input from the event tap goes to the key
 * window or the window under the pointer. ScreenRect frames are y-up, measured from the bottom
 * left of the primary screen; Qt rects are y-down.
 */
#include "Features/Lock/QtOverlayPlatform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

#include "Features/Lock/LockInputDelivery.h"
#include "Features/Lock/LockOverlayView.h"
#include "Features/Lock/LockOverlayWindow.h"
#include "Features/Lock/ScreenGeometry.h"
#include "Platform/DBus/LogindClient.h"
#include "Platform/DBus/SystemLockScreenWatcher.h"
#include "Platform/QtMainExecutor.h"
#include "Platform/X11/EventTapManager.h"
#include "Platform/X11/OverlayStackGuard.h"
#include "Platform/X11/WindowBackground.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11CoverWindow.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/LiveOpacityManager.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

QRect primaryGeometry() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // With no primary screen the empty rect puts the origin at 0, 0.
    return primary ? primary->geometry() : QRect();
}

QColor qColor(const CodableColor& color) {
    // Each component is clamped to 0 to 1, and the colour is opaque.
    return QColor::fromRgbF(static_cast<float>(std::clamp(color.red, 0.0, 1.0)),
                            static_cast<float>(std::clamp(color.green, 0.0, 1.0)),
                            static_cast<float>(std::clamp(color.blue, 0.0, 1.0)));
}

// Disconnects every connection it holds when the observation ends.
ObserverToken tokenFor(std::shared_ptr<std::vector<QMetaObject::Connection>> connections) {
    // The vector is shared, so connections appended after the token is made are disconnected too.
    return ObserverToken([connections = std::move(connections)] {
        for (const auto& connection : *connections) {
            QObject::disconnect(connection);
        }
        connections->clear();
    });
}

// From Qt's logical pixels to the root window's.
QRect toNative(const QRect& logical) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The primary screen's ratio is applied to every rect. At ratio 2, (10, 20, 100, 50) becomes
    // (20, 40, 200, 100).
    const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
    return QRect((QPointF(logical.topLeft()) * ratio).toPoint(), (QSizeF(logical.size()) * ratio).toSize());
}

// The first window shown with the arrow pointer has Qt read the pointer theme from disk and send it to the
// server, tens of milliseconds on the first lock's path: a window that is never shown does it at start.
void loadPointerTheme() {
    // Without an xcb connection there is no pointer theme to load.
    if (!qtXcbConnection()) {
        return;
    }
    // The window is created but never shown, and it is destroyed when the function returns.
    QWindow window;
    window.setFlags(Qt::Window | Qt::X11BypassWindowManagerHint);
    window.create();
    window.setCursor(Qt::ArrowCursor);
}

}  // namespace

class QtOverlayPlatform::WindowHandle final : public OverlayWindow {
public:
    WindowHandle(QtOverlayPlatform& platform, std::unique_ptr<LockOverlayWindow> window)
        : platform_(platform), window_(std::move(window)) {}
    ~WindowHandle() override {
        // Out of the guard's hands first, so that its hiding is not taken for an unmap to undo.
        platform_.untrack(this);
        window_->close();
    }
    ScreenRect frame() const override { return toScreenRect(window_->geometry()); }
    void orderFrontRegardless() override {
        window_->orderFrontRegardless();
        // The window is tracked after it is ordered front, with its place in root-window pixels.
        platform_.track(static_cast<xcb_window_t>(window_->winId()), window_.get(), this,
                        toNative(window_->geometry()));
        // Flushing sends the map request to the server now.
        platform_.flush();
    }
    void makeKeyAndOrderFront() override {
        window_->makeKeyAndOrderFront();
        // keyWindow_ is the fallback target for keyboard input; untrack clears it once no shown
        // entry holds it.
        platform_.keyWindow_ = window_.get();
        platform_.track(static_cast<xcb_window_t>(window_->winId()), window_.get(), this,
                        toNative(window_->geometry()));
        platform_.flush();
    }

private:
    QtOverlayPlatform& platform_;
    std::unique_ptr<LockOverlayWindow> window_;
};

class QtOverlayPlatform::CoverHandle final : public OverlayWindow {
public:
    CoverHandle(QtOverlayPlatform& platform, const ScreenRect& area, const QColor& color)
        : platform_(platform), frame_(area), cover_(toNative(toQRect(area)), color) {}
    ~CoverHandle() override { platform_.untrack(this); }
    ScreenRect frame() const override { return frame_; }
    void orderFrontRegardless() override {
        // Kept on top from the moment it maps: the guard answers on its own thread, whatever this one does.
        cover_.show();
        // A null widget keeps covers out of keyWindow, windowAt and shownWindows, so they never
        // receive input.
        platform_.track(cover_.window(), nullptr, this, cover_.area());
    }
    void makeKeyAndOrderFront() override { orderFrontRegardless(); }

private:
    QtOverlayPlatform& platform_;
    ScreenRect frame_;
    X11CoverWindow cover_;
};

// The overlay of a screen that shows only its colour: a window the server fills, with no view and no
// buffer of ours, its colour following the live opacity as the views' do.
class QtOverlayPlatform::ColourHandle final : public OverlayWindow {
public:
    ColourHandle(QtOverlayPlatform& platform, const QRect& area, LockOverlayContent content, double opacity)
        : platform_(platform),
          content_(std::move(content)),
          frame_(toScreenRect(area)),
          window_(toNative(area), LockOverlayView::backgroundColorFor(content_, opacity),
                  X11CoverWindow::Alpha::channel) {
        window_.setTitle("Lumenvale");
        // Without a live opacity manager the colour stays at the opacity given here.
        if (LiveOpacityManager* live = platform_.dependencies_.liveOpacity) {
            opacityObserver_ = live->observe([this](const LiveOpacityManager::Change& change) {
                // The observer captures this; the destructor cancels it first, so no change
                // reaches a window being destroyed.
                window_.setColor(LockOverlayView::backgroundColorFor(content_, change.next.colorOpacity));
            });
        }
    }
    ~ColourHandle() override {
        opacityObserver_.cancel();
        platform_.untrack(this);
    }
    ScreenRect frame() const override { return frame_; }
    void orderFrontRegardless() override {
        window_.show();
        platform_.track(window_.window(), nullptr, this, window_.area());
    }
    void makeKeyAndOrderFront() override { orderFrontRegardless(); }

private:
    QtOverlayPlatform& platform_;
    LockOverlayContent content_;
    ScreenRect frame_;
    X11CoverWindow window_;
    ObserverToken opacityObserver_;
};

QtOverlayPlatform::Dependencies QtOverlayPlatform::liveDependencies() {
    Dependencies dependencies;
    dependencies.eventTap = &EventTapManager::shared();
    dependencies.logind = &LogindClient::shared();
    dependencies.systemLockScreen = &SystemLockScreenWatcher::shared();
    dependencies.liveOpacity = &LiveOpacityManager::shared();
    dependencies.localization = &LocalizationManager::shared();
    dependencies.executor = std::make_shared<QtMainExecutor>();
    dependencies.clock = std::make_shared<ContinuousClock>(dependencies.executor);
    dependencies.date = DependencyValues::current().get<DateKey>();
    return dependencies;
}

QtOverlayPlatform::QtOverlayPlatform(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    // The zero-delay timer loads the pointer theme on the first turn of the event loop, not during
    // construction.
    QTimer::singleShot(0, this, &loadPointerTheme);
    // The guard reports lost windows to onWindowLost. Its second callback hands the guard the
    // current list of kept windows.
    guard_ = std::make_unique<OverlayStackGuard>([this](xcb_window_t window) { onWindowLost(window); },
                                                 [this] { guard_->keep(keptWindows()); });
    // A resized root window is treated as a screen change and merged with the other change
    // signals.
    guard_->onRootResized([this] { screenConfigurationChanged(); });
    if (dependencies_.eventTap) {
        // The system's own lock screen must be seen while it is up.
        dependencies_.eventTap->onSystemLockUIChanged([this](bool active) { guard_->setPaused(active); });
    }
    if (dependencies_.eventTap) {
        // Keyboard events go to keyWindow() and pointer events to the window at the global point.
        dependencies_.eventTap->setInputSink(
            std::make_shared<LockInputDelivery>(LockInputDelivery::Targets{[this] { return keyWindow(); },
                                                                           [this](QPoint global) {
                                                                               return windowAt(global);
                                                                           }}));
    }
}

QtOverlayPlatform::~QtOverlayPlatform() {
    if (dependencies_.eventTap) {
        // Both callbacks capture this, so they are cleared before the platform goes.
        dependencies_.eventTap->setInputSink(nullptr);
        dependencies_.eventTap->onSystemLockUIChanged(nullptr);
    }
    // The guard is reset here, while the members its callbacks use still exist.
    guard_.reset();
}

ScreenRect QtOverlayPlatform::toScreenRect(const QRect& rect) {
    const QRect primary = primaryGeometry();
    // Worked example with the primary screen at (0, 0, 1920, 1080): the Qt rect (100, 80, 200,
    // 100) becomes x 100, y 1080 - 180 = 900.
    const int bottom = primary.y() + primary.height();
    return ScreenRect{static_cast<double>(rect.x() - primary.x()),
                      static_cast<double>(bottom - (rect.y() + rect.height())),
                      static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

QRect QtOverlayPlatform::toQRect(const ScreenRect& rect) {
    const QRect primary = primaryGeometry();
    const int bottom = primary.y() + primary.height();
    const int height = qRound(rect.height);
    // This is the inverse of toScreenRect: (100, 900, 200, 100) gives top 1080 - 900 - 100 = 80.
    // Rounding height first keeps bottom edges aligned.
    return QRect(qRound(rect.x) + primary.x(), bottom - qRound(rect.y) - height, qRound(rect.width), height);
}

std::vector<OverlayScreen> QtOverlayPlatform::screens() const {
    std::vector<OverlayScreen> result;
    for (QScreen* screen : QGuiApplication::screens()) {
        // The id is the QScreen's address, the same value that makeOverlayWindow and mainScreen
        // compare against.
        result.push_back(
            OverlayScreen{reinterpret_cast<std::uintptr_t>(screen), toScreenRect(screen->geometry())});
    }
    return result;
}

std::optional<std::uintptr_t> QtOverlayPlatform::mainScreen() const {
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        return reinterpret_cast<std::uintptr_t>(primary);
    }
    return std::nullopt;
}

std::unique_ptr<OverlayWindow> QtOverlayPlatform::makeOverlayWindow(const OverlayScreen& screen,
                                                                    LockOverlayContent content,
                                                                    OverlayCreation creation,
                                                                    OverlayHost& host) {
    QScreen* target = nullptr;
    for (QScreen* candidate : QGuiApplication::screens()) {
        // The loop does not break, so the last match wins. If the screen is gone, target stays
        // null.
        if (reinterpret_cast<std::uintptr_t>(candidate) == screen.id) {
            target = candidate;
        }
    }
    const bool firstOfLock = creation == OverlayCreation::firstOfLock;
    // The first window of a lock opens at the content's initial opacity. A recreated one follows
    // the current live colour opacity, so it matches the windows still up.
    const double opacity = firstOfLock || !dependencies_.liveOpacity
                               ? content.initialOverlayOpacity
                               : dependencies_.liveOpacity->colorOpacity();
    if (LockOverlayView::showsOnlyColour(content)) {
        // A full-screen buffer of ours would only repeat what the server can fill.
        const QRect area = target ? target->geometry() : toQRect(screen.frame);
        return std::make_unique<ColourHandle>(*this, area, std::move(content), opacity);
    }
    auto window = std::make_unique<LockOverlayWindow>(target);
    if (!target) {
        // A window that has no QScreen is placed from the frame alone.
        window->setGeometry(toQRect(screen.frame));
    }
    // The bare window goes up at once, filled by the server with the background; its view is built on the
    // next turn of the loop, once every screen's window is up, so that no screen waits for another's view.
    window->setFill(LockOverlayView::backgroundColorFor(content, opacity));
    window->orderFrontRegardless();
    flush();

    LockOverlayView::Environment environment;
    environment.liveOpacity = dependencies_.liveOpacity;
    environment.localization = dependencies_.localization;
    environment.clock = dependencies_.clock;
    environment.date = dependencies_.date;
    environment.executor = dependencies_.executor;
    environment.dependencies = dependencies_.unlockDependencies;
    environment.host = &host;
    environment.isApplicationActive = [] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
    environment.activateApplication = [this] {
        activateApplication();
    };
    // Only the first windows of a lock sync the live opacities.
    environment.syncLiveOpacities = firstOfLock;
    LockOverlayWindow* bare = window.get();
    // With bare as the timer's context, the call is dropped if the window is destroyed before the
    // next turn, so no view is set on a deleted window.
    QTimer::singleShot(
        0, bare, [bare, content = std::move(content), environment = std::move(environment)]() mutable {
            bare->setContentView(new LockOverlayView(std::move(content), std::move(environment)));
        });
    // The handle owns the window. Tracking starts only when the handle is ordered front.
    return std::make_unique<WindowHandle>(*this, std::move(window));
}

std::unique_ptr<OverlayWindow> QtOverlayPlatform::makeOpeningCover(const OverlayScreen& screen,
                                                                   const LockOverlayContent& content) {
    // Opaque, as the overlay looks without a compositor: a window with an alpha channel would cost the server
    // tens of milliseconds on a program's first lock.
    const QColor color = LockOverlayView::backgroundColorFor(content, content.initialOverlayOpacity).toRgb();
    // Premultiplying by alpha gives the colour as it looks over black, opaque. For alpha 0.6, (1,
    // 0.5, 0) becomes (0.6, 0.3, 0).
    const QColor shown = QColor::fromRgbF(color.redF() * color.alphaF(), color.greenF() * color.alphaF(),
                                          color.blueF() * color.alphaF());
    return std::make_unique<CoverHandle>(*this, screen.frame, shown);
}

std::unique_ptr<OverlayWindow> QtOverlayPlatform::makeCoverWindow(const ScreenRect& area,
                                                                  const CodableColor& color) {
    return std::make_unique<CoverHandle>(*this, area, qColor(color));
}

std::vector<ScreenRect> QtOverlayPlatform::unclaimedAreas() const {
    // The root window less what the screens show.
    xcb_connection_t* connection = qtXcbConnection();
    if (!connection) {
        return {};
    }
    // The xcb reply is allocated by xcb and freed with std::free.
    auto* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, rootWindowOf(connection)), nullptr);
    if (!geometry) {
        return {};
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
    // The root size in native pixels is divided down to logical ones: 3840 x 2160 at ratio 2 gives
    // 1920 x 1080.
    const QRect root(0, 0, qRound(geometry->width / ratio), qRound(geometry->height / ratio));
    std::free(geometry);
    std::vector<ScreenRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.push_back(toScreenRect(screen->geometry()));
    }
    // The result is the root rectangle less every screen's rectangle, in the same y-up frame.
    return uncoveredAreas({toScreenRect(root)}, screens);
}

void QtOverlayPlatform::activateApplication() {
    // On X11 an application is active while one of its windows has the input focus.
    activateLockWindow(keyWindow());
}

void QtOverlayPlatform::setOverlayVisible(bool visible) {
    if (dependencies_.eventTap) {
        dependencies_.eventTap->setOverlayVisible(visible);
    }
}

void QtOverlayPlatform::setOverlayScreenCount(int count) {
    if (dependencies_.eventTap) {
        dependencies_.eventTap->setOverlayScreenCount(count);
    }
}

void QtOverlayPlatform::holdInput(std::function<void()> held) {
    // The guard watches the stacking before the first window of the lock maps, so that it keeps every one
    // of them on top from its first moment.
    guard_->start();
    // Without an event tap, held runs at once, but the guard has still been started.
    if (!dependencies_.eventTap) {
        held();
        return;
    }
    // holdInputNow comes first; whenInputHeld then runs held once the grab holds.
    dependencies_.eventTap->holdInputNow();
    dependencies_.eventTap->whenInputHeld(std::move(held));
}

void QtOverlayPlatform::releaseInput() {
    if (dependencies_.eventTap) {
        dependencies_.eventTap->releaseHeldInput();
    }
    // The guard keeps running while any window is still shown.
    if (shown_.empty()) {
        guard_->stop();
    }
}

ObserverToken QtOverlayPlatform::observeWake(std::function<void()> handler) {
    if (!dependencies_.logind) {
        return {};
    }
    auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
    connections->push_back(connect(dependencies_.logind, &LogindClient::prepareForSleep, this,
                                   [handler = std::move(handler)](bool start) {
                                       // prepareForSleep carries true before sleep and false after
                                       // waking, so the handler runs only on wake.
                                       if (!start) {
                                           handler();
                                       }
                                   }));
    return tokenFor(connections);
}

ObserverToken QtOverlayPlatform::observeSystemUnlock(std::function<void()> handler) {
    if (!dependencies_.systemLockScreen) {
        return {};
    }
    auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
    connections->push_back(
        connect(dependencies_.systemLockScreen, &SystemLockScreenWatcher::ended, this, std::move(handler)));
    return tokenFor(connections);
}

ObserverToken QtOverlayPlatform::observeScreenChanges(std::function<void()> handler) {
    auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
    // Only one screen handler is held; observing again replaces it.
    screenHandler_ = std::make_shared<std::function<void()>>(std::move(handler));
    auto changed = [this] {
        screenConfigurationChanged();
    };
    auto* app = qGuiApp;
    for (QScreen* screen : QGuiApplication::screens()) {
        // Screens present now are connected here. Screens added later are connected in the
        // screenAdded handler and appended to the same shared vector, so the token disconnects
        // them too.
        connections->push_back(connect(screen, &QScreen::geometryChanged, this, changed));
    }
    connections->push_back(
        connect(app, &QGuiApplication::screenAdded, this, [this, changed, connections](QScreen* screen) {
            connections->push_back(connect(screen, &QScreen::geometryChanged, this, changed));
            changed();
        }));
    connections->push_back(connect(app, &QGuiApplication::screenRemoved, this, changed));
    connections->push_back(connect(app, &QGuiApplication::primaryScreenChanged, this, changed));
    auto token = tokenFor(connections);
    // Cancelling also drops the handler, so a merged call already queued finds its weak pointer
    // expired.
    return ObserverToken([this, token = std::make_shared<ObserverToken>(std::move(token))] {
        token->cancel();
        screenHandler_.reset();
    });
}

void QtOverlayPlatform::screenConfigurationChanged() {
    // One configuration change emits several signals: they are taken together on the next turn of the loop.
    if (screenChangePending_ || !screenHandler_) {
        return;
    }
    screenChangePending_ = true;
    // A weak pointer lets a cancelled observation skip the queued call.
    QTimer::singleShot(0, this, [this, weak = std::weak_ptr<std::function<void()>>(screenHandler_)] {
        screenChangePending_ = false;
        if (auto handler = weak.lock(); handler && *handler) {
            (*handler)();
        }
    });
}

ObserverToken QtOverlayPlatform::observeWindowLoss(std::function<void(OverlayWindow&)> handler) {
    lossHandler_ = std::make_shared<std::function<void(OverlayWindow&)>>(std::move(handler));
    return ObserverToken([this, weak = std::weak_ptr<std::function<void(OverlayWindow&)>>(lossHandler_)] {
        // The handler is cleared only if it is still the one this token registered, so cancelling
        // an older token leaves a newer handler in place.
        if (weak.lock() == lossHandler_) {
            lossHandler_.reset();
        }
    });
}

void QtOverlayPlatform::onWindowLost(xcb_window_t window) {
    const auto lost =
        std::find_if(shown_.begin(), shown_.end(), [window](const Shown& s) { return s.window == window; });
    if (lost != shown_.end() && lossHandler_ && *lossHandler_) {
        // The local copy keeps the handler alive while it runs, even if it replaces or cancels the
        // observation.
        const auto handler = lossHandler_;
        (*handler)(*lost->handle);
    }
}

std::vector<QWidget*> QtOverlayPlatform::shownWindows() const {
    std::vector<QWidget*> result;
    for (const Shown& shown : shown_) {
        if (shown.widget) {
            result.push_back(shown.widget);
        }
    }
    return result;
}

QWidget* QtOverlayPlatform::keyWindow() const {
    // With nothing shown, input goes nowhere, even if keyWindow_ is still set.
    if (shown_.empty()) {
        return nullptr;
    }
    // A shown window above the overlays takes the keyboard first.
    if (QWidget* above = shownWindowAboveOverlays()) {
        return above;
    }
    // keyWindow_ is used only while it is visible.
    return keyWindow_ && keyWindow_->isVisible() ? keyWindow_.data() : nullptr;
}

QWidget* QtOverlayPlatform::windowAt(QPoint global) const {
    if (shown_.empty()) {
        return nullptr;
    }
    // The window above the overlays gets only the pointer events inside its frame.
    if (QWidget* above = shownWindowAboveOverlays(); above && above->frameGeometry().contains(global)) {
        return above;
    }
    // The newest overlay first: while one is being replaced, the new one lies above the old.
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
        // Covers, which have a null widget, are skipped, as are hidden widgets.
        if (it->widget && it->widget->isVisible() && it->widget->geometry().contains(global)) {
            return it->widget;
        }
    }
    return nullptr;
}

void QtOverlayPlatform::flush() {
    // Mapped now, while the next screen's window is built: the server paints its background at once.
    if (xcb_connection_t* connection = qtXcbConnection()) {
        // Without an xcb connection nothing is flushed.
        xcb_flush(connection);
    }
}

void QtOverlayPlatform::track(xcb_window_t window, QWidget* widget, OverlayWindow* handle,
                              const QRect& place) {
    const bool known =
        std::any_of(shown_.begin(), shown_.end(), [handle](const Shown& s) { return s.handle == handle; });
    // A handle ordered front again adds no second entry, and a window without a native id is never
    // tracked. The guard is refreshed and started either way.
    if (!known && window != XCB_WINDOW_NONE) {
        shown_.push_back({window, widget, handle, place});
    }
    guard_->keep(keptWindows());
    guard_->start();
}

void QtOverlayPlatform::untrack(OverlayWindow* handle) {
    std::erase_if(shown_, [handle](const Shown& shown) { return shown.handle == handle; });
    // Once the last entry holding keyWindow_ is gone, the fallback is cleared so that input never
    // goes to a window no longer shown.
    if (keyWindow_ && std::none_of(shown_.begin(), shown_.end(),
                                   [this](const Shown& s) { return s.widget == keyWindow_; })) {
        keyWindow_ = nullptr;
    }
    // Out of the guard's hands before it goes, so that its hiding is not taken for an unmap to undo.
    guard_->keep(keptWindows());
    // With no window left, the guard stops watching the stacking.
    if (shown_.empty()) {
        guard_->stop();
    }
}

std::vector<OverlayStackGuard::KeptWindow> QtOverlayPlatform::keptWindows() const {
    std::vector<OverlayStackGuard::KeptWindow> result;
    for (const Shown& shown : shown_) {
        // Each shown window is passed with the place it must keep.
        result.push_back({shown.window, shown.place});
    }
    if (!result.empty()) {
        // The window above the overlays is kept with no fixed place, and only while some overlay
        // is shown.
        if (QWidget* above = shownWindowAboveOverlays()) {
            result.push_back({static_cast<xcb_window_t>(above->winId()), std::nullopt});
        }
    }
    return result;
}

}  // namespace lumenvale
