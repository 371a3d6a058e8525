#pragma once

#include <xcb/xcb.h>

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "Runtime/ObserverToken.h"

class QSocketNotifier;

namespace lumenvale {

// An X connection of the input capture's own, beside Qt's: the lock's grabs and the lock hotkey's passive
// grab live here. Grabs belong to a connection, so no popup of Qt's connection can take ours over or
// release them, and the hotkey's passive grab can become the lock's active one without a moment in which
// another client could take the keyboard. Its events are read on the main thread and handed to the
// handlers in order. Main thread only.
class X11InputConnection : public QObject {
public:
    // Answers true when it consumed the event; later handlers do not see it then.
    using Handler = std::function<bool(const xcb_generic_event_t* event)>;

    // The process's, opened on first use on the main thread and kept.
    static std::shared_ptr<X11InputConnection> shared();
    // A connection of its own to the display of $DISPLAY.
    static std::shared_ptr<X11InputConnection> open();

    ~X11InputConnection() override;
    X11InputConnection(const X11InputConnection&) = delete;
    X11InputConnection& operator=(const X11InputConnection&) = delete;

    bool isValid() const { return connection_ != nullptr; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    ObserverToken addHandler(Handler handler);

    // Hands every event that has arrived to the handlers. A wait for a reply can read events into the
    // connection's queue without the socket saying so: whoever waited calls this (or dispatchSoon).
    void dispatch();
    void dispatchSoon();

private:
    X11InputConnection();

    struct Slot {
        int id;
        Handler handler;
    };

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Slot> handlers_;
    int nextID_ = 0;
    bool dispatching_ = false;
    bool dispatchQueued_ = false;
};

}  // namespace lumenvale
