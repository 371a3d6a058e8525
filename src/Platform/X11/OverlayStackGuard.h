#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <QRect>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace lumenvale {

// Keeps the lock's windows mapped, where they were put, unshaped, on the root and above every other client's
// window. It follows the root window's children on a connection of its own, keeping a copy of their
// stacking as the server reports each change, and the moment a change leaves another client's window above
// the lowest of the lock's, it raises the lock's windows again in their own order: without waiting, however
// often it happens. A lock window that another client unmaps is mapped again; one it moves, resizes or shapes
// is put back; one it destroys or moves into a window of its own is reported, for the caller to cover the
// place and make the window again.
//
// It watches and answers on a thread of its own, so that nothing the main thread does (making the lock's
// windows one after another, painting them) delays an answer. Everything else, and every callback, is on
// the main thread.
class OverlayStackGuard {
public:
    // A window of the lock and where it must stay, in the root window's pixels. One without a place (the
    // unlock window above the overlays) is only kept above the others: nothing of it is put back.
    struct KeptWindow {
        xcb_window_t window = XCB_WINDOW_NONE;
        std::optional<QRect> place;

        bool operator==(const KeptWindow&) const = default;
    };

    // `lost` hears of a lock window that another client destroyed or moved into a window of its own;
    // `askKept` is asked to say again which windows it keeps (keep()) when a window of this process (made
    // on Qt's connection) that is not kept shows above the lock: it may belong there (the unlock window).
    // Only a window still left out after that is put under.
    explicit OverlayStackGuard(std::function<void(xcb_window_t)> lost = {},
                               std::function<void()> askKept = {});
    ~OverlayStackGuard();
    OverlayStackGuard(const OverlayStackGuard&) = delete;
    OverlayStackGuard& operator=(const OverlayStackGuard&) = delete;

    // Starts or stops watching; neither waits for the server.
    void start();
    void stop();
    bool isRunning() const { return wanted_.load(); }

    // The lock's windows, bottom first, in the order they must keep on top; replaces the last list. A
    // window left out is no longer the guard's: hiding or destroying it changes nothing.
    void keep(std::vector<KeptWindow> windows);
    // While paused the stacking is left alone (the system's own lock screen is up and must be seen).
    void setPaused(bool paused) { paused_ = paused; }
    // Hears when the root window changes size while the guard runs: a screen can grow without any monitor
    // changing, and only the root tells.
    void onRootResized(std::function<void()> handler) { rootResized_ = std::move(handler); }

    int restackCount() const { return restacks_.load(); }

private:
    // One child of the root, as the server last reported it.
    struct Sibling {
        xcb_window_t window = XCB_WINDOW_NONE;
        bool mapped = false;
        bool inputOnly = false;
        std::optional<QRect> geometry;  // none until the server said
    };

    // The guard's thread.
    void run();
    void wake();
    bool connect();
    void disconnect();
    void begin();
    void end();
    void readStack();
    void apply(const xcb_generic_event_t* event);
    std::vector<Sibling>::iterator find(xcb_window_t window);
    void placeAbove(xcb_window_t window, xcb_window_t sibling);
    bool isOwn(xcb_window_t window) const;
    bool watch(const std::vector<KeptWindow>& kept);
    void reportIfKept(xcb_window_t window);
    void check();
    void restorePlace(xcb_window_t window, const QRect& place, Sibling& sibling);
    void noteRestore();
    // Runs `work` on the main thread, unless the guard is gone by then.
    void onMain(std::function<void()> work);

    std::function<void(xcb_window_t)> lost_;
    std::function<void()> askKept_;
    std::function<void()> rootResized_;
    std::unique_ptr<QObject> context_;  // on the main thread: where callbacks run

    // Shared with the guard's thread.
    std::atomic<bool> wanted_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> quit_{false};
    std::atomic<int> restacks_{0};
    std::mutex keptMutex_;
    std::vector<KeptWindow> kept_;
    std::uint64_t keptGeneration_ = 0;
    int wakeFD_ = -1;
    std::uint32_t ownBase_ = 0;  // the resource ids of Qt's connection: the windows of this process
    std::uint32_t ownMask_ = 0;

    // The guard's thread only.
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::uint8_t shapeEvent_ = 0;  // the first event of the SHAPE extension; 0 without it
    bool running_ = false;
    std::vector<Sibling> stack_;       // bottom to top
    std::set<xcb_window_t> watched_;   // lock windows whose own structure and shape events we receive
    std::set<xcb_window_t> reported_;  // lock windows reported lost, until they are no longer kept
    std::set<xcb_window_t> reshaped_;  // lock windows another client gave a shape, until it is taken off
    std::optional<std::uint64_t> ownAboveAsked_;  // the list's generation when it was asked for again
    std::optional<std::chrono::steady_clock::time_point> lastRestoreLogged_;

    std::thread thread_;
};

}  // namespace lumenvale
