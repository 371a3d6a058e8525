#include "Platform/X11/X11InputConnection.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>

#include "Platform/X11/X11Connection.h"

namespace lumenvale {

std::shared_ptr<X11InputConnection> X11InputConnection::shared() {
    // Never destroyed: it lives as long as the process, past the application object.
    static auto* const instance = new std::shared_ptr<X11InputConnection>(open());
    return *instance;
}

std::shared_ptr<X11InputConnection> X11InputConnection::open() {
    return std::shared_ptr<X11InputConnection>(new X11InputConnection());
}

X11InputConnection::X11InputConnection() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = rootWindowOf(connection_);
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { dispatch(); });
}

X11InputConnection::~X11InputConnection() {
    notifier_.reset();
    if (connection_) {
        xcb_disconnect(connection_);
    }
}

ObserverToken X11InputConnection::addHandler(Handler handler) {
    const int id = nextID_++;
    handlers_.push_back({id, std::move(handler)});
    return ObserverToken(
        [this, id] { std::erase_if(handlers_, [id](const Slot& slot) { return slot.id == id; }); });
}

void X11InputConnection::dispatch() {
    if (!connection_ || dispatching_) {
        return;  // the outer loop reads what a handler's round trip queued
    }
    dispatching_ = true;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // A handler may add or remove handlers: walk a copy.
        const std::vector<Slot> handlers = handlers_;
        for (const Slot& slot : handlers) {
            if (slot.handler(event)) {
                break;
            }
        }
        std::free(event);
    }
    dispatching_ = false;
}

void X11InputConnection::dispatchSoon() {
    if (dispatchQueued_) {
        return;
    }
    dispatchQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            dispatchQueued_ = false;
            dispatch();
        },
        Qt::QueuedConnection);
}

}  // namespace lumenvale
