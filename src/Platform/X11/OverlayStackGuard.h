#pragma once

#include <xcb/xcb.h>

#include <QObject>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class QSocketNotifier;

namespace lumenvale {

// Keeps the lock's windows mapped, on the root and above every other window, ours included. It follows the
// stacking of the root window's children on a connection of its own (so that Qt never sees those events),
// keeping a copy of the order as the server reports each change, and the moment a change leaves any other
// window above the lowest of the lock's, it raises the lock's windows again in their own order: without
// waiting, however often it happens. A lock window that another client unmaps is mapped again; one it
// destroys or moves into a window of its own is reported, for the caller to cover the place and make the
// window again. Main thread only.
class OverlayStackGuard : public QObject {
public:
    // The lock's windows, bottom first, in the order they must keep on top.
    using WindowList = std::function<std::vector<xcb_window_t>()>;

    // `paused` says when to leave the stacking alone (the system's own lock screen is up and must be
    // seen); `lost` hears of a lock window that another client destroyed.
    OverlayStackGuard(WindowList keepOnTop, std::function<bool()> paused,
                      std::function<void(xcb_window_t)> lost = {}, QObject* parent = nullptr);
    ~OverlayStackGuard() override;

    bool start();
    void stop();
    bool isRunning() const { return running_; }

    // Looks at the lock's windows now and mends what is wrong; answers whether it changed anything.
    bool check();
    // The lock's windows changed: a check on the next turn of the loop.
    void scheduleCheck();
    int restackCount() const { return restacks_; }
    // Hears when the root window changes size while the guard runs: a screen can grow without any monitor
    // changing, and only the root tells.
    void onRootResized(std::function<void()> handler) { rootResized_ = std::move(handler); }

private:
    // One child of the root, as the server last reported it.
    struct Sibling {
        xcb_window_t window = XCB_WINDOW_NONE;
        bool mapped = false;
        bool inputOnly = false;
    };

    bool connect();
    void disconnect();
    void onReadable();
    void readStack();
    void apply(const xcb_generic_event_t* event);
    std::vector<Sibling>::iterator find(xcb_window_t window);
    void placeAbove(xcb_window_t window, xcb_window_t sibling);
    void watch(const std::vector<xcb_window_t>& kept);
    void reportIfKept(xcb_window_t window);

    WindowList keepOnTop_;
    std::function<bool()> paused_;
    std::function<void(xcb_window_t)> lost_;
    std::function<void()> rootResized_;
    xcb_connection_t* connection_ = nullptr;
    bool running_ = false;
    bool checkQueued_ = false;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Sibling> stack_;       // bottom to top
    std::set<xcb_window_t> watched_;   // lock windows whose own structure events we receive
    std::set<xcb_window_t> reported_;  // lock windows reported lost, until they are no longer kept
    int restacks_ = 0;
};

}  // namespace lumenvale
