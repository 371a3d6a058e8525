#include "Features/Lock/LockOverlayWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace lumenvale {
namespace {

constexpr Qt::WindowFlags kOverlayFlags =
    Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint;

constexpr const char* kAboveOverlaysProperty = "lumenvaleAboveOverlays";

}  // namespace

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
        if (overlay->targetScreen() == QGuiApplication::primaryScreen()) {
            overlay->activateWindow();
            return;
        }
        fallback = fallback ? fallback : overlay;
    }
    if (fallback) {
        fallback->activateWindow();
    }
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
    if (targetScreen) {
        setGeometry(targetScreen->geometry());
        winId();
        windowHandle()->setScreen(targetScreen);
        setGeometry(targetScreen->geometry());
    }
}

LockOverlayWindow::~LockOverlayWindow() {
    close();
}

void LockOverlayWindow::setContentView(QWidget* view) {
    delete content_;
    content_ = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
}

void LockOverlayWindow::close() {
    delete content_;
    content_ = nullptr;
    hide();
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
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    raise();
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
        above->activateWindow();
        return;
    }
    activateWindow();
}

void LockOverlayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) {
        content_->setGeometry(rect());
    }
}

OverlayCoverWindow::OverlayCoverWindow(const QRect& area, const QColor& color)
    : QWidget(nullptr, kOverlayFlags | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
      color_(color) {
    color_.setAlpha(255);  // nothing of the desktop may show through a cover
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(area);
}

void OverlayCoverWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void OverlayCoverWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
}

}  // namespace lumenvale
