#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "Platform/X11/LockInputSink.h"

namespace lumenvale {

// Hands what the lock lets through to the lock's own surfaces as Qt events, whatever the X focus and
// whoever moved it: keys to the focused widget of the lock's key window (the unlock sheet while it is
// shown, else the primary overlay), clicks, drags and wheel steps to the lock surface under the pointer.
// Nothing else of ours ever receives them: not a window another program raised or focused, not a popup,
// not a modal dialog's block. Main thread only.
class LockInputDelivery final : public LockInputSink {
public:
    struct Targets {
        // The window whose focused widget takes the keys; null while there is none.
        std::function<QWidget*()> keyWindow;
        // The lock surface at a point of the screen, in Qt's global coordinates; null where there is none.
        std::function<QWidget*(QPoint global)> windowAt;
    };

    explicit LockInputDelivery(Targets targets) : targets_(std::move(targets)) {}

    QWidget* keyWidgetWindow() const { return targets_.keyWindow ? targets_.keyWindow() : nullptr; }

    xcb_window_t keyWindow() const override;
    void deliverKey(const TranslatedKey& key, bool press, bool autoRepeat, std::uint8_t keycode,
                    std::uint16_t state, std::uint32_t time) override;
    void deliverButton(std::uint8_t button, bool press, QPoint rootPosition, std::uint16_t state,
                       std::uint32_t time) override;
    void deliverDrag(QPoint rootPosition, std::uint16_t state, std::uint32_t time) override;
    void forgetPress() override { pressed_ = nullptr; }

    // A point of the root window in Qt's global coordinates, screen by screen.
    static QPointF globalFromRoot(QPoint rootPosition);

private:
    QWidget* widgetAt(QPointF global) const;

    Targets targets_;
    QPointer<QWidget> pressed_;  // takes the drags and the release of the press that started on it
};

}  // namespace lumenvale
