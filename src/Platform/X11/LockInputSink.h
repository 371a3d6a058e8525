#pragma once

#include <xcb/xcb.h>

#include <QPoint>

#include <cstdint>

#include "Platform/X11/XkbKeyTranslator.h"

namespace lumenvale {

// Where the input that the lock lets through goes: the lock's own surfaces, whatever the X focus. The
// input capture hands each passed event over with its X details (core state, time; positions in the root
// window's pixels). Main thread only.
class LockInputSink {
public:
    virtual ~LockInputSink() = default;

    // The window that takes the keys now; none while there is none (then keys do not pass).
    virtual xcb_window_t keyWindow() const = 0;
    virtual void deliverKey(const TranslatedKey& key, bool press, bool autoRepeat, std::uint8_t keycode,
                            std::uint16_t state, std::uint32_t time) = 0;
    virtual void deliverButton(std::uint8_t button, bool press, QPoint rootPosition, std::uint16_t state,
                               std::uint32_t time) = 0;
    virtual void deliverDrag(QPoint rootPosition, std::uint16_t state, std::uint32_t time) = 0;
    // A press in progress ends without its release (the grabs went away, or the release was swallowed).
    virtual void forgetPress() = 0;
};

}  // namespace lumenvale
