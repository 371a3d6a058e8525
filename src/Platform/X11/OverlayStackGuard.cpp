#include "Platform/X11/OverlayStackGuard.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/shape.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "Platform/X11/X11Connection.h"
#include "Services/FileLog.h"

namespace lumenvale {
namespace {

template <class Reply>
struct FreeDeleter {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter<Reply>>;

// One line per episode: another program moving our windows in a loop must not flood the log.
constexpr auto kRestoreLogSpacing = std::chrono::seconds(1);

// While the lock wants watching and the server takes no new client, how often a connection is tried for.
constexpr std::chrono::milliseconds kConnectAgainInterval = std::chrono::seconds(1);

}  // namespace

OverlayStackGuard::OverlayStackGuard(std::function<void(xcb_window_t)> lost, std::function<void()> askKept)
    : lost_(std::move(lost)),
      askKept_(std::move(askKept)),
      context_(std::make_unique<QObject>()),
      wakeFD_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (xcb_connection_t* qt = qtXcbConnection()) {
        const xcb_setup_t* setup = xcb_get_setup(qt);
        ownBase_ = setup->resource_id_base;
        ownMask_ = setup->resource_id_mask;
    }
    thread_ = std::thread([this] { run(); });
}

OverlayStackGuard::~OverlayStackGuard() {
    quit_ = true;
    wake();
    thread_.join();
    ::close(wakeFD_);
}

void OverlayStackGuard::start() {
    wanted_ = true;
    wake();
}

void OverlayStackGuard::stop() {
    wanted_ = false;
    wake();
}

void OverlayStackGuard::keep(std::vector<KeptWindow> windows) {
    {
        const std::lock_guard lock(keptMutex_);
        kept_ = std::move(windows);
        ++keptGeneration_;
    }
    wake();
}

void OverlayStackGuard::wake() {
    const std::uint64_t one = 1;
    (void)!::write(wakeFD_, &one, sizeof one);
}

void OverlayStackGuard::onMain(std::function<void()> work) {
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

void OverlayStackGuard::run() {
    // Connected ahead of the first lock: a connection costs a lock several milliseconds, and the first
    // moments of a lock are the ones that count.
    connect();
    bool refusedLogged = false;  // one line for each stretch without a connection, not one per try
    while (!quit_) {
        if (wanted_ && !running_) {
            begin();
            if (!connection_ && !refusedLogged) {
                refusedLogged = true;
                onMain([] {
                    fileLog("No new X connection for the stack guard - trying again every second",
                            FileLogLevel::error);
                });
            }
        } else if (!wanted_ && running_) {
            end();
        }
        if (connection_) {
            refusedLogged = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                if (running_) {
                    apply(event);
                }
                std::free(event);
            }
            if (xcb_connection_has_error(connection_)) {
                // Closed by the server: watching goes on over a new one, when one can be had.
                disconnect();
                continue;
            }
        }
        if (running_) {
            check();
        }
        pollfd fds[2] = {{wakeFD_, POLLIN, 0},
                         {connection_ ? xcb_get_file_descriptor(connection_) : -1, POLLIN, 0}};
        // Nothing wakes the thread when the server takes clients again: it goes and sees.
        const bool retrying = wanted_ && !connection_;
        ::poll(fds, connection_ ? 2 : 1, retrying ? static_cast<int>(kConnectAgainInterval.count()) : -1);
        std::uint64_t count = 0;
        (void)!::read(wakeFD_, &count, sizeof count);
    }
    end();
    disconnect();
}

bool OverlayStackGuard::connect() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return false;
    }
    root_ = rootWindowOf(connection_);
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection_, &xcb_shape_id);
    shapeEvent_ = shape && shape->present ? shape->first_event : 0;
    return true;
}

void OverlayStackGuard::disconnect() {
    running_ = false;
    watched_.clear();
    reported_.clear();
    reshaped_.clear();
    stack_.clear();
    if (connection_) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

void OverlayStackGuard::begin() {
    // The connection is kept: only the watching of the root window is switched on and off.
    if (!connection_ && !connect()) {
        return;
    }
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    readStack();
    running_ = true;
}

void OverlayStackGuard::end() {
    if (!running_ || !connection_) {
        running_ = false;
        return;
    }
    running_ = false;
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &none);
    for (xcb_window_t window : watched_) {
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &none);
        if (shapeEvent_) {
            xcb_shape_select_input(connection_, window, 0);
        }
    }
    watched_.clear();
    reported_.clear();
    reshaped_.clear();
    stack_.clear();
    ownAboveAsked_.reset();
    xcb_flush(connection_);
}

void OverlayStackGuard::readStack() {
    // Events of changes made from now on follow this picture: the selection above went out first.
    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    stack_.clear();
    if (!tree) {
        return;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(count);
    for (int i = 0; i < count; ++i) {
        cookies.push_back(xcb_get_window_attributes(connection_, children[i]));
    }
    stack_.reserve(count);
    for (int i = 0; i < count; ++i) {
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, cookies[i], nullptr));
        if (!attributes) {
            continue;  // gone meanwhile
        }
        stack_.push_back({children[i], attributes->map_state != XCB_MAP_STATE_UNMAPPED,
                          attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY, std::nullopt});
    }
}

std::vector<OverlayStackGuard::Sibling>::iterator OverlayStackGuard::find(xcb_window_t window) {
    return std::find_if(stack_.begin(), stack_.end(),
                        [window](const Sibling& s) { return s.window == window; });
}

bool OverlayStackGuard::isOwn(xcb_window_t window) const {
    return ownMask_ != 0 && (window & ~ownMask_) == ownBase_;
}

void OverlayStackGuard::placeAbove(xcb_window_t window, xcb_window_t sibling) {
    auto it = find(window);
    if (it == stack_.end()) {
        return;
    }
    const Sibling moved = *it;
    stack_.erase(it);
    const auto below = sibling == XCB_WINDOW_NONE ? stack_.end() : find(sibling);
    // No sibling below: the window went to the bottom.
    stack_.insert(below == stack_.end() ? stack_.begin() : below + 1, moved);
}

void OverlayStackGuard::apply(const xcb_generic_event_t* event) {
    if ((event->response_type & 0x80) != 0) {
        return;  // only what the server itself reports
    }
    const std::uint8_t type = event->response_type & 0x7f;
    if (shapeEvent_ != 0 && type == shapeEvent_ + XCB_SHAPE_NOTIFY) {
        const auto* shaped = reinterpret_cast<const xcb_shape_notify_event_t*>(event);
        // Only what shows counts: the input shape changes nothing while our grabs take every click.
        if (shaped->shaped && shaped->shape_kind != XCB_SHAPE_SK_INPUT) {
            reshaped_.insert(shaped->affected_window);
        }
        return;
    }
    switch (type) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (created->parent == root_ && find(created->window) == stack_.end()) {
                stack_.push_back({created->window, false, false,
                                  QRect(created->x, created->y, created->width, created->height)});
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            if (auto it = find(destroyed->window); it != stack_.end()) {
                stack_.erase(it);
            }
            watched_.erase(destroyed->window);
            reportIfKept(destroyed->window);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (auto it = find(mapped->window); it != stack_.end()) {
                it->mapped = true;
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* unmapped = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            if (auto it = find(unmapped->window); it != stack_.end()) {
                it->mapped = false;
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            const auto it = find(reparent->window);
            if (reparent->parent == root_) {
                if (it == stack_.end()) {
                    stack_.push_back({reparent->window, false, false, std::nullopt});
                }
                break;
            }
            if (it != stack_.end()) {
                stack_.erase(it);
            }
            // Inside another client's window ours shows only while that client wants, and its toolkit no
            // longer knows where it is: it is lost as if destroyed.
            reportIfKept(reparent->window);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configure->window == root_) {
                if (rootResized_) {
                    onMain([this] { rootResized_(); });
                }
                break;
            }
            if (configure->event != root_) {
                break;  // a watched window's own report of a change its parent's report gives too
            }
            if (auto it = find(configure->window); it != stack_.end()) {
                it->geometry = QRect(configure->x, configure->y, configure->width, configure->height);
            }
            placeAbove(configure->window, configure->above_sibling);
            break;
        }
        case XCB_CIRCULATE_NOTIFY: {
            const auto* circulate = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
            if (circulate->event != root_) {
                break;
            }
            auto it = find(circulate->window);
            if (it == stack_.end()) {
                break;
            }
            const Sibling moved = *it;
            stack_.erase(it);
            if (circulate->place == XCB_PLACE_ON_TOP) {
                stack_.push_back(moved);
            } else {
                stack_.insert(stack_.begin(), moved);
            }
            break;
        }
        default:
            break;
    }
}

bool OverlayStackGuard::watch(const std::vector<KeptWindow>& kept) {
    // Our own report of each lock window's changes and shapes, wherever another client puts it.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    bool added = false;
    for (const KeptWindow& window : kept) {
        if (reported_.count(window.window) == 0 && watched_.insert(window.window).second) {
            xcb_change_window_attributes(connection_, window.window, XCB_CW_EVENT_MASK, &mask);
            if (shapeEvent_) {
                xcb_shape_select_input(connection_, window.window, 1);
            }
            added = true;
        }
    }
    std::erase_if(reported_, [&](xcb_window_t window) {
        return std::none_of(kept.begin(), kept.end(),
                            [window](const KeptWindow& k) { return k.window == window; });
    });
    return added;
}

void OverlayStackGuard::reportIfKept(xcb_window_t window) {
    // Each loss reaches us twice (the root's report and the window's own): it is told once.
    bool kept = false;
    {
        const std::lock_guard lock(keptMutex_);
        kept = std::any_of(kept_.begin(), kept_.end(),
                           [window](const KeptWindow& k) { return k.window == window; });
    }
    if (lost_ && kept && reported_.insert(window).second) {
        onMain([this, window] { lost_(window); });
    }
}

void OverlayStackGuard::restorePlace(xcb_window_t window, const QRect& place, Sibling& sibling) {
    const std::uint32_t values[] = {
        static_cast<std::uint32_t>(place.x()), static_cast<std::uint32_t>(place.y()),
        static_cast<std::uint32_t>(place.width()), static_cast<std::uint32_t>(place.height())};
    xcb_configure_window(
        connection_, window,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
        values);
    sibling.geometry = place;
    noteRestore();
}

void OverlayStackGuard::noteRestore() {
    const auto now = std::chrono::steady_clock::now();
    if (!lastRestoreLogged_ || now - *lastRestoreLogged_ > kRestoreLogSpacing) {
        onMain([] {
            fileLog("Lock screen window moved, resized or shaped by another program - putting it back",
                    FileLogLevel::warning);
        });
    }
    lastRestoreLogged_ = now;
}

void OverlayStackGuard::check() {
    if (paused_) {
        return;
    }
    std::vector<KeptWindow> kept;
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(keptMutex_);
        kept = kept_;
        generation = keptGeneration_;
    }
    if (kept.empty()) {
        return;
    }
    bool flush = watch(kept);
    const auto isKept = [&kept](xcb_window_t window) {
        return std::any_of(kept.begin(), kept.end(),
                           [window](const KeptWindow& k) { return k.window == window; });
    };
    for (const KeptWindow& window : kept) {
        const auto it = find(window.window);
        if (it == stack_.end() || !window.place) {
            continue;
        }
        if (!it->mapped) {
            xcb_map_window(connection_, window.window);
            it->mapped = true;
            flush = true;
        }
        if (it->geometry && *it->geometry != *window.place) {
            restorePlace(window.window, *window.place, *it);
            flush = true;
        }
        if (reshaped_.erase(window.window) > 0) {
            for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_CLIP}) {
                xcb_shape_mask(connection_, XCB_SHAPE_SO_SET, kind, window.window, 0, 0, XCB_PIXMAP_NONE);
            }
            noteRestore();
            flush = true;
        }
    }
    const auto lowestKept =
        std::find_if(stack_.begin(), stack_.end(), [&](const Sibling& s) { return isKept(s.window); });
    // A window of ours that is not kept may be one that belongs above the lock (the unlock window): the
    // list is asked for again, and only a window still left out of it then is put under.
    std::vector<xcb_window_t> ownAbove;
    bool otherAbove = false;
    for (auto it = lowestKept; it != stack_.end(); ++it) {
        if (isKept(it->window) || !it->mapped || it->inputOnly) {
            continue;
        }
        if (isOwn(it->window) && !(ownAboveAsked_ && generation > *ownAboveAsked_)) {
            ownAbove.push_back(it->window);
        } else {
            otherAbove = true;
        }
    }
    if (!ownAbove.empty() && !ownAboveAsked_) {
        ownAboveAsked_ = generation;
        if (askKept_) {
            onMain([this] { askKept_(); });
        }
    } else if (ownAbove.empty()) {
        ownAboveAsked_.reset();
    }
    const bool outOfOrder = [&] {
        // The lock's own windows keep their order too (the unlock sheet above the overlays).
        std::size_t next = 0;
        for (auto it = lowestKept; it != stack_.end(); ++it) {
            if (!isKept(it->window)) {
                continue;
            }
            while (next < kept.size() && kept[next].window != it->window) {
                ++next;
            }
            if (next == kept.size()) {
                return true;
            }
        }
        return false;
    }();
    if (lowestKept != stack_.end() && (otherAbove || outOfOrder)) {
        // Raised one after the other, they end on top in their own order, under the windows of ours that
        // may belong above them.
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        for (const KeptWindow& window : kept) {
            xcb_configure_window(connection_, window.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        }
        for (xcb_window_t window : ownAbove) {
            xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        }
        ++restacks_;
        flush = true;
    }
    if (flush) {
        xcb_flush(connection_);
    }
}

}  // namespace lumenvale
