/*
 * Turns the X core input the lock passes on (keys, button presses and releases, pointer motion
 * with a button held) into Qt key, mouse and wheel events, and sends each straight to a lock
 * widget with sendEvent. Keys go to the focus widget of the window the keyWindow callback returns.
 * Buttons and wheel steps are placed by converting the root position with globalFromRoot, then
 * asking widgetAt for the deepest child under it. pressed_ remembers the widget a press landed on,
 * so drags and the release follow it until no button is held or forgetPress clears it. A first
 * press also moves the focus the way a real click would.
 */
#include "Features/Lock/LockInputDelivery.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

namespace lumenvale {
namespace {

// X core button numbers to Qt buttons. Any other number gives NoButton, which deliverButton drops;
// the wheel buttons 4 to 7 are handled before this is called.
Qt::MouseButton qtButton(std::uint8_t button) {
    switch (button) {
        case 1:
            return Qt::LeftButton;
        case 2:
            return Qt::MiddleButton;
        case 3:
            return Qt::RightButton;
        case 8:
            return Qt::BackButton;
        case 9:
            return Qt::ForwardButton;
        default:
            return Qt::NoButton;
    }
}

// The buttons held before the event, from its core state.
Qt::MouseButtons heldButtons(std::uint16_t state) {
    // Only buttons 1 to 3 are read from the state bits, so a held back or forward button never
    // appears in the result.
    Qt::MouseButtons buttons;
    if (state & XCB_BUTTON_MASK_1) {
        buttons |= Qt::LeftButton;
    }
    if (state & XCB_BUTTON_MASK_2) {
        buttons |= Qt::MiddleButton;
    }
    if (state & XCB_BUTTON_MASK_3) {
        buttons |= Qt::RightButton;
    }
    return buttons;
}

// A click gives the focus as a real one would: to the first widget from the one clicked up to its window
// that takes the focus by clicking.
void giveClickFocus(QWidget* widget) {
    // Walks up from the clicked widget and skips disabled widgets and those without click focus.
    // It stops at the window, so focus never leaves the clicked window; if no widget qualifies,
    // the focus stays where it was.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
            w->setFocus(Qt::MouseFocusReason);
            return;
        }
        if (w->isWindow()) {
            return;
        }
    }
}

}  // namespace

// Example: a screen at logical (1920,0), size 1440x900, ratio 2 has the native rect (1920,0)
// 2880x1800. Root (2000,100) then gives (1920 + 80/2, 0 + 100/2) = (1960, 50).
QPointF LockInputDelivery::globalFromRoot(QPoint root) {
    // Each screen keeps its top left corner in both; its size is scaled by its ratio.
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        // The native rect keeps the logical top left corner and only scales the size, so both
        // rects share an origin.
        const QRect native(logical.topLeft(), (QSizeF(logical.size()) * ratio).toSize());
        if (native.contains(root)) {
            return QPointF(logical.topLeft()) + QPointF(root - logical.topLeft()) / ratio;
        }
    }
    // A point on no screen is divided by the primary screen's ratio, or by 1 when there is no
    // primary screen.
    const QScreen* primary = QGuiApplication::primaryScreen();
    return QPointF(root) / (primary ? primary->devicePixelRatio() : 1.0);
}

QWidget* LockInputDelivery::widgetAt(QPointF global) const {
    // Null when no windowAt callback is set or no lock window lies at the point; the point is
    // rounded to whole pixels.
    QWidget* window = targets_.windowAt ? targets_.windowAt(global.toPoint()) : nullptr;
    if (!window) {
        return nullptr;
    }
    QWidget* child = window->childAt(window->mapFromGlobal(global.toPoint()));
    return child ? child : window;
}

xcb_window_t LockInputDelivery::keyWindow() const {
    const QWidget* window = keyWidgetWindow();
    // The X window of the key widget's window, or XCB_WINDOW_NONE while there is none.
    return window ? static_cast<xcb_window_t>(window->winId()) : XCB_WINDOW_NONE;
}

void LockInputDelivery::deliverKey(const TranslatedKey& key, bool press, bool autoRepeat,
                                   std::uint8_t keycode, std::uint16_t state, std::uint32_t time) {
    QWidget* window = keyWidgetWindow();
    if (!window) {
        return;
    }
    // Keys go to the window itself when nothing inside it has the focus.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    // The raw keycode and X state travel as the native scan code and native modifiers, next to the
    // translated key, modifiers and text.
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key.key, key.modifiers, keycode,
                    key.keysym, state, key.text, autoRepeat);
    // The X event time is kept, so receivers see the server's timestamps rather than the time of
    // delivery.
    event.setTimestamp(time);
    QCoreApplication::sendEvent(target, &event);
}

void LockInputDelivery::deliverButton(std::uint8_t button, bool press, QPoint rootPosition,
                                      std::uint16_t state, std::uint32_t time) {
    const QPointF global = globalFromRoot(rootPosition);
    const Qt::KeyboardModifiers modifiers = qtModifiersFromX11State(state);
    // In X, buttons 4 and 5 are vertical wheel steps and 6 and 7 are horizontal ones; none of them
    // reaches pressed_ or the focus logic.
    if (button >= 4 && button <= 7) {
        if (!press) {
            return;  // a wheel step comes as a press and a release: the press is the step
        }
        QWidget* target = widgetAt(global);
        if (!target) {
            return;
        }
        // 120 is one wheel notch in Qt's angle delta; buttons 4 and 6 are positive. Example:
        // button 7 gives QPoint(-120, 0).
        const int step = (button == 4 || button == 6) ? 120 : -120;
        const QPoint angle = button <= 5 ? QPoint(0, step) : QPoint(step, 0);
        // No pixel delta, no scroll phase and not inverted: one discrete notch.
        QWheelEvent event(target->mapFromGlobal(global), global, QPoint(), angle, heldButtons(state),
                          modifiers, Qt::NoScrollPhase, false);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(target, &event);
        return;
    }
    const Qt::MouseButton which = qtButton(button);
    if (which == Qt::NoButton) {
        return;
    }
    // X gives the buttons held before the event; Qt the ones held after it.
    Qt::MouseButtons buttons = heldButtons(state);
    // Example: with the left button held, a right press gives Left|Right. Releasing the left one
    // while it is the only one held gives NoButton, which ends the press below.
    buttons = press ? (buttons | which) : (buttons & ~which);
    QWidget* target = nullptr;
    if (press) {
        // A second press while a button is held goes to the widget of the first press. Only the
        // first press of a gesture gives the focus.
        target = pressed_ ? pressed_.data() : widgetAt(global);
        if (!pressed_) {
            pressed_ = target;
            if (target) {
                giveClickFocus(target);
            }
        }
    } else {
        // A release with no recorded press, for instance after forgetPress, goes to the widget
        // under the pointer.
        target = pressed_ ? pressed_.data() : widgetAt(global);
        // pressed_ is kept until the last held button is let go.
        if (buttons == Qt::NoButton) {
            pressed_ = nullptr;
        }
    }
    // No lock widget at the point and no recorded press: the event is dropped.
    if (!target) {
        return;
    }
    QMouseEvent event(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                      target->mapFromGlobal(global), global, global, which, buttons, modifiers);
    event.setTimestamp(time);
    QCoreApplication::sendEvent(target, &event);
}

void LockInputDelivery::deliverDrag(QPoint rootPosition, std::uint16_t state, std::uint32_t time) {
    // Motion without a recorded press is dropped, so widgets never receive hover moves from here.
    if (!pressed_) {
        return;
    }
    const QPointF global = globalFromRoot(rootPosition);
    // A move carries NoButton as its button and reports the held buttons from the X state, which
    // for a move is the current state.
    QMouseEvent event(QEvent::MouseMove, pressed_->mapFromGlobal(global), global, global, Qt::NoButton,
                      heldButtons(state), qtModifiersFromX11State(state));
    event.setTimestamp(time);
    QCoreApplication::sendEvent(pressed_.data(), &event);
}

}  // namespace lumenvale
