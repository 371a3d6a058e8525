/*
 * Keeps one X connection from which input is held: its own when one can be opened, otherwise Qt's,
 * borrowed, with a timer trying each second for its own again. On its own connection a socket
 * notifier drives dispatch(), which drains the queue into the handlers in the order they were
 * added until one consumes an event; while borrowed, events arrive through feed() instead. A spare
 * connection is opened on a later turn of the loop so that replace() can swap it in at once when
 * the server closes the current one. replace() then tells the onReplaced listeners, and only
 * afterwards disconnects the old connection, unless it was Qt's.
 */
#include "Platform/X11/X11InputConnection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "Platform/X11/X11Connection.h"
#include "Services/FileLog.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

// While on Qt's connection, how often a connection of our own is tried for again.
constexpr auto kOwnAgainInterval = 1s;

// xcb_connect hands back a connection in an error state rather than null, so that one is
// disconnected here and null answered instead.
xcb_connection_t* openOwn() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

}  // namespace

// The shared_ptr sits behind a heap pointer that is never deleted, so no static destructor closes
// the connection at exit.
std::shared_ptr<X11InputConnection> X11InputConnection::shared() {
    // Never destroyed: it lives as long as the process, past the application object.
    static auto* const instance = new std::shared_ptr<X11InputConnection>(open());
    return *instance;
}

// The constructor is private, so make_shared cannot reach it. An empty opener falls back to
// openOwn.
std::shared_ptr<X11InputConnection> X11InputConnection::open(Opener opener) {
    return std::shared_ptr<X11InputConnection>(new X11InputConnection(opener ? std::move(opener) : openOwn));
}

// Own connection first, Qt's only when none opens. With neither, adopt() is never called:
// connection_ stays null, isValid() is false and no retry timer is started.
X11InputConnection::X11InputConnection(Opener opener) : opener_(std::move(opener)) {
    if (xcb_connection_t* own = opener_()) {
        adopt(own, false);
    } else if (xcb_connection_t* qt = qtXcbConnection()) {
        adopt(qt, true);
    }
}

// The notifier and the timer go before any connection is closed, so neither can call back into a
// closing connection. Qt's connection is never disconnected here.
X11InputConnection::~X11InputConnection() {
    notifier_.reset();
    ownAgain_.reset();
    dropSpare();
    if (connection_ && !borrowed_) {
        xcb_disconnect(connection_);
    }
}

// borrowed_ is forced false for a null connection, which then gets neither a notifier nor a timer.
// An own connection stops the retry timer and queues a spare. A borrowed one starts the timer only
// if none runs yet.
void X11InputConnection::adopt(xcb_connection_t* connection, bool borrowed) {
    connection_ = connection;
    borrowed_ = connection && borrowed;
    root_ = rootWindowOf(connection);
    notifier_.reset();
    if (connection_ && !borrowed_) {
        notifier_ =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { dispatch(); });
        ownAgain_.reset();
        prepareSpare();
    } else if (borrowed_ && !ownAgain_) {
        ownAgain_ = std::make_unique<QTimer>();
        ownAgain_->setInterval(kOwnAgainInterval);
        // A tick after an own connection was taken again does nothing.
        QObject::connect(ownAgain_.get(), &QTimer::timeout, this, [this] {
            if (borrowed_) {
                replace();
            }
        });
        ownAgain_->start();
    }
}

// At most one open is pending at a time. The queued call checks again, since by then the
// connection may be gone or borrowed. A refused open tries again after a second. The spare's
// notifier only throws its events away; when the server has closed the spare, another is opened in
// its place.
void X11InputConnection::prepareSpare() {
    if (spare_ || spareQueued_) {
        return;
    }
    // Not on the way of what is running now: on the next turn of the loop.
    spareQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            spareQueued_ = false;
            if (spare_ || !connection_ || borrowed_) {
                return;
            }
            spare_ = opener_();
            if (!spare_) {
                // The server takes no new client now: later, then.
                QTimer::singleShot(kOwnAgainInterval, this, [this] { prepareSpare(); });
                return;
            }
            spareNotifier_ =
                std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(spare_), QSocketNotifier::Read);
            QObject::connect(spareNotifier_.get(), &QSocketNotifier::activated, this, [this] {
                while (xcb_generic_event_t* event = xcb_poll_for_event(spare_)) {
                    std::free(event);
                }
                if (xcb_connection_has_error(spare_)) {
                    dropSpare();
                    prepareSpare();
                }
            });
        },
        Qt::QueuedConnection);
}

void X11InputConnection::dropSpare() {
    spareNotifier_.reset();
    if (spare_) {
        xcb_disconnect(spare_);
        spare_ = nullptr;
    }
}

// The spare is preferred, then a fresh open. From a timer tick while borrowed, failing both
// changes nothing. Otherwise the order is own, else Qt's, else none. Example: borrowed, and the
// opener now succeeds: adopt(own) runs, the listeners get Qt's still-open connection, and it is
// not disconnected.
void X11InputConnection::replace() {
    xcb_connection_t* previous = connection_;
    const bool previousBorrowed = borrowed_;
    spareNotifier_.reset();
    xcb_connection_t* own = std::exchange(spare_, nullptr);
    if (own && xcb_connection_has_error(own)) {
        xcb_disconnect(own);
        own = nullptr;
    }
    if (!own) {
        own = opener_();
    }
    if (!own && previousBorrowed) {
        return;  // still none of our own: Qt's serves on
    }
    if (own) {
        adopt(own, false);
    } else if (xcb_connection_t* qt = qtXcbConnection()) {
        fileLog("No new X connection for the input capture - holding input on the application's own",
                FileLogLevel::error);
        adopt(qt, true);
    } else {
        adopt(nullptr, false);
    }
    const bool previousOpen = previous && !xcb_connection_has_error(previous);
    // Copied so that a listener may remove itself or others while the loop runs.
    const auto handlers = replacedHandlers_;
    for (const auto& slot : handlers) {
        slot.callback(previousOpen ? previous : nullptr);
    }
    // Disconnected only after the listeners ran, so they could still use the old connection if it
    // was open.
    if (previous && !previousBorrowed) {
        xcb_disconnect(previous);
    }
}

// The token captures `this` and removes the slot by id. Ids come from a counter that only grows,
// so removing one never hits another slot.
ObserverToken X11InputConnection::addHandler(Handler handler) {
    const int id = nextID_++;
    handlers_.push_back({id, std::move(handler)});
    return ObserverToken(
        [this, id] { std::erase_if(handlers_, [id](const auto& slot) { return slot.id == id; }); });
}

ObserverToken X11InputConnection::onReplaced(std::function<void(xcb_connection_t* previous)> handler) {
    const int id = nextID_++;
    replacedHandlers_.push_back({id, std::move(handler)});
    return ObserverToken(
        [this, id] { std::erase_if(replacedHandlers_, [id](const auto& slot) { return slot.id == id; }); });
}

bool X11InputConnection::handle(const xcb_generic_event_t* event) {
    // A handler may add or remove handlers: walk a copy.
    const auto handlers = handlers_;
    for (const auto& slot : handlers) {
        if (slot.callback(event)) {
            return true;
        }
    }
    return false;
}

// dispatching_ makes a dispatch() from inside a handler return at once; the outer loop's next poll
// picks up what that handler queued. A connection error is checked only after the queue is
// drained.
void X11InputConnection::dispatch() {
    // Qt reads its own connection; on ours, the outer loop reads what a handler's round trip queued.
    if (!connection_ || borrowed_ || dispatching_) {
        return;
    }
    dispatching_ = true;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handle(event);
        std::free(event);
    }
    dispatching_ = false;
    if (xcb_connection_has_error(connection_)) {
        fileLog("The X server closed the input capture's connection - taking the input again on a new one",
                FileLogLevel::warning);
        replace();
    }
}

// Several calls before the loop turns queue a single dispatch().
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

// On an own connection events come through dispatch(), so feed() answers false.
bool X11InputConnection::feed(const xcb_generic_event_t* event) {
    return borrowed_ && handle(event);
}

}  // namespace lumenvale
