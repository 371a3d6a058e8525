#pragma once

#include <xcb/xcb.h>

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace lumenvale {

// Keeps our overlay windows above every other client's window and mapped. It watches the stacking of the
// root window's children on a connection of its own (so that Qt never sees those events), and the moment
// another client maps or raises a window above ours, it raises ours again, keeping their own order; an
// overlay window that another client unmapped is mapped again. Our other windows above the overlays (an
// unlock panel's popup) stay above them. Main thread only.
class OverlayStackGuard : public QObject {
public:
    using WindowList = std::function<std::vector<xcb_window_t>()>;

    // `keepOnTop` lists the windows that must stay mapped and on top; `paused` says when to leave the
    // stacking alone (the system's own lock screen is up and must be seen).
    OverlayStackGuard(WindowList keepOnTop, std::function<bool()> paused, QObject* parent = nullptr);
    ~OverlayStackGuard() override;

    bool start();
    void stop();
    bool isRunning() const { return running_; }

    // Looks at the stacking now and mends it; answers whether it restacked or remapped anything.
    bool check();
    // A check on the next turn of the loop (or once the last restack is 50 ms old).
    void scheduleCheck();
    int restackCount() const { return restacks_; }

private:
    bool connect();
    void disconnect();
    void onReadable();

    WindowList keepOnTop_;
    std::function<bool()> paused_;
    xcb_connection_t* connection_ = nullptr;
    bool running_ = false;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::uint32_t ourBase_ = 0;
    std::uint32_t ourMask_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> retry_;
    std::chrono::steady_clock::time_point lastRestack_{};
    int restacks_ = 0;
};

}  // namespace lumenvale
