/*
 * Keeps limits on a top-level window through one child object that filters the window's events.
 * install finds or makes that child, stores the limits and applies them. apply follows the
 * window's current screen, sets the minimum to the wanted height capped by the room there and the
 * maximum to that room, and shrinks a taller window. Show, move and screen-change events, and a
 * change in the followed screen's work area, each apply again.
 */
#include "Components/ScreenFit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace lumenvale {

ScreenFit* ScreenFit::install(QWidget* window, int width, int minimumHeight) {
    // Looking among the direct children keeps one fit per window, so a repeat call only replaces
    // the limits.
    auto* fit = window->findChild<ScreenFit*>(QString(), Qt::FindDirectChildrenOnly);
    if (!fit) {
        fit = new ScreenFit(window);
    }
    fit->width_ = width;
    fit->minimumHeight_ = minimumHeight;
    fit->apply();
    return fit;
}

ScreenFit::ScreenFit(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

int ScreenFit::roomOnScreen() const {
    const QScreen* screen = window_->screen();
    if (!screen) {
        return QWIDGETSIZE_MAX;
    }
    // The frame the window manager adds is known once the window is shown; until then it counts as none.
    const int frame = window_->isVisible() ? window_->frameGeometry().height() - window_->height() : 0;
    // At least 1, so the limits stay positive even when the frame is taller than the screen's
    // available height.
    return std::max(1, screen->availableGeometry().height() - frame);
}

void ScreenFit::apply() {
    if (QWindow* handle = window_->windowHandle()) {
        follow(handle->screen());
    }
    const int room = roomOnScreen();
    window_->setMinimumSize(width_, fittedHeight(minimumHeight_));
    window_->setMaximumSize(width_, room);
    if (window_->height() > room) {
        window_->resize(width_, room);
    }
}

void ScreenFit::follow(QScreen* screen) {
    if (followed_ == screen) {
        return;
    }
    if (followed_) {
        // Cuts the old screen's connection so that its work area no longer drives apply.
        disconnect(followed_, nullptr, this, nullptr);
    }
    followed_ = screen;
    if (screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, &ScreenFit::apply);
    }
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:  // also when the window manager has put its frame around the window
            case QEvent::ScreenChangeInternal:
                apply();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace lumenvale
