#pragma once

#include <xcb/xcb.h>

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "Runtime/ObserverToken.h"

class QSocketNotifier;
class QTimer;

namespace lumenvale {

// An X connection of the input capture's own, beside Qt's: the lock's grabs and the lock hotkey's passive
// grab live here. Grabs belong to a connection, so no popup of Qt's connection can take ours over or
// release them, and the hotkey's passive grab can become the lock's active one without a moment in which
// another client could take the keyboard. Its events are read on the main thread and handed to the
// handlers in order. Main thread only.
//
// The server may close it (the keyboard's grab-clearing key kills the client that holds the grabs): it is
// replaced at once by a spare one opened ahead (a new connection takes a millisecond or more, and the
// server may take no new client by then), else by a new one, and when the server takes no new client, by
// Qt's own connection until it does: the input always has a connection to be held from.
class X11InputConnection : public QObject {
public:
    // Answers true when it consumed the event; later handlers do not see it then.
    using Handler = std::function<bool(const xcb_generic_event_t* event)>;
    // A new connection of our own to the display, or null when none can be had.
    using Opener = std::function<xcb_connection_t*()>;

    // The process's, opened on first use on the main thread and kept.
    static std::shared_ptr<X11InputConnection> shared();
    // A connection of its own to the display of $DISPLAY (or what `opener` opens).
    static std::shared_ptr<X11InputConnection> open(Opener opener = {});

    ~X11InputConnection() override;
    X11InputConnection(const X11InputConnection&) = delete;
    X11InputConnection& operator=(const X11InputConnection&) = delete;

    // False from the moment the server closed it until a new one takes its place.
    bool isValid() const { return connection_ != nullptr && xcb_connection_has_error(connection_) == 0; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    // On Qt's connection for want of one of our own: its events then come through feed().
    bool isBorrowed() const { return borrowed_; }

    ObserverToken addHandler(Handler handler);
    // Hears that the connection was replaced: what lived on the old one (grabs, key grabs, selections) must
    // be made again on the new one. `previous` is the old connection while it is still open (Qt's, given
    // back), null when the server closed it.
    ObserverToken onReplaced(std::function<void(xcb_connection_t* previous)> handler);

    // Hands every event that has arrived to the handlers. A wait for a reply can read events into the
    // connection's queue without the socket saying so: whoever waited calls this (or dispatchSoon).
    void dispatch();
    void dispatchSoon();
    // An event of Qt's connection while borrowed, handed to the handlers; answers whether one consumed it.
    bool feed(const xcb_generic_event_t* event);

private:
    explicit X11InputConnection(Opener opener);

    template <class Callback>
    struct Slot {
        int id;
        Callback callback;
    };

    // Takes `connection` (ours, or Qt's when borrowed) as the one input is held from.
    void adopt(xcb_connection_t* connection, bool borrowed);
    // Opens the spare connection soon, unless there is one.
    void prepareSpare();
    void dropSpare();
    // The server closed the connection, or one of our own can be had again: a new one in its place.
    void replace();
    bool handle(const xcb_generic_event_t* event);

    Opener opener_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    bool borrowed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> ownAgain_;  // while borrowed: tries for a connection of our own
    xcb_connection_t* spare_ = nullptr;
    std::unique_ptr<QSocketNotifier>
        spareNotifier_;  // it selects nothing, but every client hears some events
    bool spareQueued_ = false;
    std::vector<Slot<Handler>> handlers_;
    std::vector<Slot<std::function<void(xcb_connection_t*)>>> replacedHandlers_;
    int nextID_ = 0;
    bool dispatching_ = false;
    bool dispatchQueued_ = false;
};

}  // namespace lumenvale
