/*
 * Builds and drives the per-screen lock windows. Each one is a frameless, override-redirect,
 * always-on-top widget sized to its screen. It paints a plain fill until a view is set, and holds
 * key events meanwhile so they replay into the view once it arrives. Free functions search the
 * application's top-level widgets for a visible window marked by a dynamic property: it is raised
 * after any overlay, and it takes the keyboard in an overlay's place. Focus otherwise goes back to
 * an overlay, preferring the primary screen's. A close request is honoured only after close() has
 * set its flag.
 */
#include "Features/Lock/LockOverlayWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <utility>

#include "Platform/X11/WindowBackground.h"
#include "Platform/X11/X11Connection.h"

namespace lumenvale {
namespace {

// X11BypassWindowManagerHint makes the window override-redirect, so activateLockWindow also sets
// the X input focus on the native window itself.
constexpr Qt::WindowFlags kOverlayFlags =
    Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint;

constexpr const char* kAboveOverlaysProperty = "lumenvaleAboveOverlays";

// No one shows an override-redirect window's icon, and the application's (seven sizes up to 256 px) would
// otherwise be converted and sent to the X server for every overlay, on the lock's own path.
const QIcon& overlayIcon() {
    static const QIcon icon = [] {
        QPixmap pixmap(1, 1);
        pixmap.fill(Qt::transparent);
        return QIcon(pixmap);
    }();
    return icon;
}

}  // namespace

void activateLockWindow(QWidget* window) {
    if (!window) {
        return;
    }
    window->activateWindow();
    takeInputFocus(static_cast<xcb_window_t>(window->winId()));
}

void keepAboveOverlays(QWidget* window) {
    window->setProperty(kAboveOverlaysProperty, true);
}

void returnFocusToOverlays() {
    LockOverlayWindow* fallback = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* overlay = dynamic_cast<LockOverlayWindow*>(window);
        if (!overlay || !overlay->isVisible()) {
            continue;
        }
        // The primary screen's overlay wins at once. Otherwise the first visible overlay on
        // another screen is used, and with none visible the null fallback makes activateLockWindow
        // return early.
        if (overlay->targetScreen() == QGuiApplication::primaryScreen()) {
            activateLockWindow(overlay);
            return;
        }
        fallback = fallback ? fallback : overlay;
    }
    activateLockWindow(fallback);
}

QWidget* shownWindowAboveOverlays() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->property(kAboveOverlaysProperty).toBool()) {
            return window;
        }
    }
    return nullptr;
}

LockOverlayWindow::LockOverlayWindow(QScreen* targetScreen)
    : QWidget(nullptr, kOverlayFlags), targetScreen_(targetScreen) {
    // The background stays transparent, so only the fill or the view decides what shows.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(false);
    setMouseTracking(false);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::transparent);
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);
    setWindowTitle(QStringLiteral("Lumenvale"));
    setWindowIcon(overlayIcon());
    if (targetScreen) {
        setGeometry(targetScreen->geometry());
        // winId() creates the native window so windowHandle() is non-null. The geometry is applied
        // again after setScreen so the window ends on exactly the screen's rectangle.
        winId();
        windowHandle()->setScreen(targetScreen);
        setGeometry(targetScreen->geometry());
    }
}

LockOverlayWindow::~LockOverlayWindow() {
    close();
}

void LockOverlayWindow::setFill(const QColor& color) {
    fill_ = color;
    setWindowBackground(static_cast<xcb_window_t>(winId()), color);
}

void LockOverlayWindow::paintEvent(QPaintEvent*) {
    if (!content_ && fill_.isValid()) {
        QPainter painter(this);
        // Source mode writes the fill, alpha included, as-is instead of blending it over the
        // translucent buffer.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), fill_);
    }
}

void LockOverlayWindow::setContentView(QWidget* view) {
    // The window owns the view through a raw pointer, so any previous view is deleted here.
    delete content_;
    content_ = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
        replayHeldKeys();
    }
}

void LockOverlayWindow::keyPressEvent(QKeyEvent* event) {
    if (!content_) {
        holdKey(*event);
    }
    QWidget::keyPressEvent(event);
}

void LockOverlayWindow::keyReleaseEvent(QKeyEvent* event) {
    if (!content_) {
        holdKey(*event);
    }
    QWidget::keyReleaseEvent(event);
}

void LockOverlayWindow::holdKey(const QKeyEvent& event) {
    // At most 256 events are held; any after that are dropped before the view arrives.
    constexpr std::size_t kMostHeld = 256;
    if (heldKeys_.size() < kMostHeld) {
        heldKeys_.push_back(std::unique_ptr<QKeyEvent>(event.clone()));
    }
}

void LockOverlayWindow::replayHeldKeys() {
    // std::exchange empties the list first, so only the keys held before this call are replayed.
    // The target is re-read for each key because a replayed key may move the focus.
    for (auto& held : std::exchange(heldKeys_, {})) {
        QWidget* target = focusWidget() ? focusWidget() : this;
        QCoreApplication::sendEvent(target, held.get());
    }
}

void LockOverlayWindow::close() {
    delete content_;
    content_ = nullptr;
    hide();
    // The flag is set just before QWidget::close, so closeEvent accepts only this request.
    closing_ = true;
    QWidget::close();
}

// Any X client can ask a window to close (WM_DELETE_WINDOW); only the overlay manager closes ours.
void LockOverlayWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        QWidget::closeEvent(event);
    } else {
        event->ignore();
    }
}

void LockOverlayWindow::orderFrontRegardless() {
    // The flag is set every time because makeKeyAndOrderFront clears it.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    raise();
    // A marked window is raised again so it stays above the overlay just raised.
    if (QWidget* above = shownWindowAboveOverlays()) {
        above->raise();
    }
}

void LockOverlayWindow::makeKeyAndOrderFront() {
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    show();
    raise();
    if (QWidget* above = shownWindowAboveOverlays()) {
        above->raise();
        // The marked window gets the keyboard instead of this overlay.
        activateLockWindow(above);
        return;
    }
    activateLockWindow(this);
}

void LockOverlayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) {
        content_->setGeometry(rect());
    }
}

}  // namespace lumenvale
