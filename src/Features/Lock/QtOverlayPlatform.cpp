#include "Features/Lock/QtOverlayPlatform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "Features/Lock/LockOverlayView.h"
#include "Features/Lock/LockOverlayWindow.h"
#include "Platform/DBus/LogindClient.h"
#include "Platform/DBus/SystemLockScreenWatcher.h"
#include "Platform/QtMainExecutor.h"
#include "Platform/X11/EventTapManager.h"
#include "Platform/X11/OverlayStackGuard.h"
#include "Platform/X11/WindowBackground.h"
#include "Platform/X11/X11Connection.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/LiveOpacityManager.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

QRect primaryGeometry() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

QColor qColor(const CodableColor& color) {
    return QColor::fromRgbF(static_cast<float>(std::clamp(color.red, 0.0, 1.0)),
                            static_cast<float>(std::clamp(color.green, 0.0, 1.0)),
                            static_cast<float>(std::clamp(color.blue, 0.0, 1.0)));
}

// Disconnects every connection it holds when the observation ends.
ObserverToken tokenFor(std::shared_ptr<std::vector<QMetaObject::Connection>> connections) {
    return ObserverToken([connections = std::move(connections)] {
        for (const auto& connection : *connections) {
            QObject::disconnect(connection);
        }
        connections->clear();
    });
}

}  // namespace

class QtOverlayPlatform::WindowHandle final : public OverlayWindow {
public:
    WindowHandle(QtOverlayPlatform& platform, std::unique_ptr<QWidget> window)
        : platform_(platform), window_(std::move(window)) {}
    ~WindowHandle() override {
        // Out of the guard's hands first, so that its hiding is not taken for an unmap to undo.
        platform_.untrack(window_.get());
        if (auto* overlay = dynamic_cast<LockOverlayWindow*>(window_.get())) {
            overlay->close();
        } else {
            window_->hide();
        }
    }
    ScreenRect frame() const override { return toScreenRect(window_->geometry()); }
    void orderFrontRegardless() override {
        if (auto* overlay = dynamic_cast<LockOverlayWindow*>(window_.get())) {
            overlay->orderFrontRegardless();
        } else {
            window_->show();
            window_->raise();
        }
        platform_.track(window_.get());
        platform_.flush();
    }
    void makeKeyAndOrderFront() override {
        if (auto* overlay = dynamic_cast<LockOverlayWindow*>(window_.get())) {
            overlay->makeKeyAndOrderFront();
            platform_.keyWindow_ = overlay;
        }
        platform_.track(window_.get());
        platform_.flush();
    }

private:
    QtOverlayPlatform& platform_;
    std::unique_ptr<QWidget> window_;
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
    guard_ = std::make_unique<OverlayStackGuard>(
        [this] {
            std::vector<xcb_window_t> windows;
            for (QWidget* window : shownWindows()) {
                windows.push_back(static_cast<xcb_window_t>(window->winId()));
            }
            return windows;
        },
        [tap = dependencies_.eventTap] { return tap && tap->isSystemLockUIActive(); });
}

QtOverlayPlatform::~QtOverlayPlatform() {
    guard_.reset();
}

ScreenRect QtOverlayPlatform::toScreenRect(const QRect& rect) {
    const QRect primary = primaryGeometry();
    const int bottom = primary.y() + primary.height();
    return ScreenRect{static_cast<double>(rect.x() - primary.x()),
                      static_cast<double>(bottom - (rect.y() + rect.height())),
                      static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

QRect QtOverlayPlatform::toQRect(const ScreenRect& rect) {
    const QRect primary = primaryGeometry();
    const int bottom = primary.y() + primary.height();
    const int height = qRound(rect.height);
    return QRect(qRound(rect.x) + primary.x(), bottom - qRound(rect.y) - height, qRound(rect.width), height);
}

std::vector<OverlayScreen> QtOverlayPlatform::screens() const {
    std::vector<OverlayScreen> result;
    for (QScreen* screen : QGuiApplication::screens()) {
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
        if (reinterpret_cast<std::uintptr_t>(candidate) == screen.id) {
            target = candidate;
        }
    }
    auto window = std::make_unique<LockOverlayWindow>(target);
    if (!target) {
        window->setGeometry(toQRect(screen.frame));
    }
    // The bare window goes up at once, filled by the server with the background; its view is built on the
    // next turn of the loop, once every screen's window is up, so that no screen waits for another's view.
    const bool firstOfLock = creation == OverlayCreation::firstOfLock;
    const double opacity = firstOfLock || !dependencies_.liveOpacity
                               ? content.initialOverlayOpacity
                               : dependencies_.liveOpacity->colorOpacity();
    setWindowBackground(static_cast<xcb_window_t>(window->winId()),
                        LockOverlayView::backgroundColorFor(content, opacity));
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
    environment.syncLiveOpacities = firstOfLock;
    LockOverlayWindow* bare = window.get();
    QTimer::singleShot(
        0, bare, [bare, content = std::move(content), environment = std::move(environment)]() mutable {
            bare->setContentView(new LockOverlayView(std::move(content), std::move(environment)));
        });
    return std::make_unique<WindowHandle>(*this, std::move(window));
}

std::unique_ptr<OverlayWindow> QtOverlayPlatform::makeCoverWindow(const ScreenRect& area,
                                                                  const CodableColor& color) {
    return std::make_unique<WindowHandle>(*this,
                                          std::make_unique<OverlayCoverWindow>(toQRect(area), qColor(color)));
}

void QtOverlayPlatform::activateApplication() {
    // On X11 an application is active while one of its windows has the input focus.
    if (QGuiApplication::focusWindow()) {
        return;
    }
    if (QWidget* above = shownWindowAboveOverlays()) {
        above->activateWindow();
    } else if (keyWindow_) {
        keyWindow_->activateWindow();
    }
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

ObserverToken QtOverlayPlatform::observeWake(std::function<void()> handler) {
    if (!dependencies_.logind) {
        return {};
    }
    auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
    connections->push_back(connect(dependencies_.logind, &LogindClient::prepareForSleep, this,
                                   [handler = std::move(handler)](bool start) {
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
    screenHandler_ = std::make_shared<std::function<void()>>(std::move(handler));
    // One configuration change emits several signals: they are taken together on the next turn of the loop.
    auto changed = [this, weak = std::weak_ptr<std::function<void()>>(screenHandler_)] {
        if (screenChangePending_) {
            return;
        }
        screenChangePending_ = true;
        QTimer::singleShot(0, this, [this, weak] {
            screenChangePending_ = false;
            if (auto handler = weak.lock(); handler && *handler) {
                (*handler)();
            }
        });
    };
    auto* app = qGuiApp;
    for (QScreen* screen : QGuiApplication::screens()) {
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
    return ObserverToken([this, token = std::make_shared<ObserverToken>(std::move(token))] {
        token->cancel();
        screenHandler_.reset();
    });
}

std::vector<QWidget*> QtOverlayPlatform::shownWindows() const {
    std::vector<QWidget*> result;
    for (const auto& window : shown_) {
        if (window) {
            result.push_back(window);
        }
    }
    return result;
}

void QtOverlayPlatform::flush() {
    // Mapped now, while the next screen's window is built: the server paints its background at once.
    if (xcb_connection_t* connection = qtXcbConnection()) {
        xcb_flush(connection);
    }
}

void QtOverlayPlatform::track(QWidget* window) {
    if (std::find(shown_.begin(), shown_.end(), window) == shown_.end()) {
        shown_.emplace_back(window);
    }
    if (!guard_->isRunning()) {
        guard_->start();
    } else {
        guard_->scheduleCheck();
    }
}

void QtOverlayPlatform::untrack(QWidget* window) {
    std::erase_if(shown_, [window](const QPointer<QWidget>& shown) { return !shown || shown == window; });
    if (keyWindow_ == window) {
        keyWindow_ = nullptr;
    }
    if (shown_.empty()) {
        guard_->stop();
    }
}

}  // namespace lumenvale
