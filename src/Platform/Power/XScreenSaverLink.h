#pragma once

#include <cstdint>
#include <mutex>

struct xcb_connection_t;

namespace lumenvale {

// Our own connection to the X server for the screen saver: suspending it (which also holds off DPMS) and
// resetting its idle timer. The connection is opened on first use and again after it broke; while held
// suspensions last, they end with it. Thread-safe. Statuses are 0 or a negative errno value.
class XScreenSaverLink {
public:
    static XScreenSaverLink& shared();

    XScreenSaverLink() = default;
    ~XScreenSaverLink();
    XScreenSaverLink(const XScreenSaverLink&) = delete;
    XScreenSaverLink& operator=(const XScreenSaverLink&) = delete;

    // Whether an X display can be reached.
    bool displayAvailable();
    // Counted per call: each suspend(true) needs its suspend(false).
    std::int32_t suspend(bool suspended);
    // Restarts the idle timer and wakes blanked screens.
    std::int32_t reset();

private:
    xcb_connection_t* connectionLocked();

    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
};

}  // namespace lumenvale
