#include "Platform/X11/OverlayStackGuard.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>

#include "Platform/X11/X11Connection.h"

namespace lumenvale {
namespace {

template <class Reply>
struct FreeDeleter {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter<Reply>>;

}  // namespace

OverlayStackGuard::OverlayStackGuard(WindowList keepOnTop, std::function<bool()> paused,
                                     std::function<void(xcb_window_t)> lost, QObject* parent)
    : QObject(parent), keepOnTop_(std::move(keepOnTop)), paused_(std::move(paused)), lost_(std::move(lost)) {}

OverlayStackGuard::~OverlayStackGuard() {
    disconnect();
}

bool OverlayStackGuard::start() {
    if (running_) {
        return true;
    }
    if (!connection_ && !connect()) {
        return false;
    }
    // Opening a connection costs a lock several milliseconds: it is opened once, and only the watching
    // of the root window is switched on and off.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    readStack();
    running_ = true;
    check();
    return true;
}

bool OverlayStackGuard::connect() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return false;
    }
    root_ = rootWindowOf(connection_);
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
    return true;
}

void OverlayStackGuard::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &none);
    for (xcb_window_t window : watched_) {
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &none);
    }
    watched_.clear();
    reported_.clear();
    stack_.clear();
    xcb_flush(connection_);
}

void OverlayStackGuard::disconnect() {
    notifier_.reset();
    running_ = false;
    watched_.clear();
    stack_.clear();
    if (connection_) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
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
                          attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY});
    }
}

void OverlayStackGuard::onReadable() {
    if (!connection_) {
        return;
    }
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if (running_) {
            apply(event);
            changed = true;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        // Closed by the server (another client killed it): watching goes on over a new one.
        const bool wasRunning = running_;
        disconnect();
        if (wasRunning) {
            start();
        }
        return;
    }
    if (changed && running_) {
        check();
    }
}

std::vector<OverlayStackGuard::Sibling>::iterator OverlayStackGuard::find(xcb_window_t window) {
    return std::find_if(stack_.begin(), stack_.end(),
                        [window](const Sibling& s) { return s.window == window; });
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
    const bool synthetic = (event->response_type & 0x80) != 0;
    if (synthetic) {
        return;  // only what the server itself reports
    }
    switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (created->parent == root_ && find(created->window) == stack_.end()) {
                stack_.push_back({created->window, false, false});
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
                    stack_.push_back({reparent->window, false, false});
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
                    rootResized_();
                }
                break;
            }
            if (configure->event != root_) {
                break;  // a watched window's own report of a change its parent's report gives too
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

void OverlayStackGuard::watch(const std::vector<xcb_window_t>& kept) {
    // Our own report of each lock window's changes, wherever another client puts it.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t window : kept) {
        if (reported_.count(window) == 0 && watched_.insert(window).second) {
            xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
        }
    }
    std::erase_if(reported_, [&](xcb_window_t window) {
        return std::find(kept.begin(), kept.end(), window) == kept.end();
    });
}

void OverlayStackGuard::reportIfKept(xcb_window_t window) {
    // Each loss reaches us twice (the root's report and the window's own): it is told once.
    const std::vector<xcb_window_t> kept = keepOnTop_ ? keepOnTop_() : std::vector<xcb_window_t>{};
    if (lost_ && std::find(kept.begin(), kept.end(), window) != kept.end() &&
        reported_.insert(window).second) {
        lost_(window);
    }
}

void OverlayStackGuard::scheduleCheck() {
    if (checkQueued_) {
        return;
    }
    checkQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            checkQueued_ = false;
            check();
        },
        Qt::QueuedConnection);
}

bool OverlayStackGuard::check() {
    if (!running_ || (paused_ && paused_())) {
        return false;
    }
    const std::vector<xcb_window_t> kept = keepOnTop_ ? keepOnTop_() : std::vector<xcb_window_t>{};
    if (kept.empty()) {
        return false;
    }
    watch(kept);
    bool mended = false;
    for (xcb_window_t window : kept) {
        const auto it = find(window);
        if (it != stack_.end() && !it->mapped) {
            xcb_map_window(connection_, window);
            it->mapped = true;
            mended = true;
        }
    }
    const std::set<xcb_window_t> keptSet(kept.begin(), kept.end());
    const auto lowestKept = std::find_if(stack_.begin(), stack_.end(),
                                         [&](const Sibling& s) { return keptSet.count(s.window) > 0; });
    const bool otherAbove = std::any_of(lowestKept, stack_.end(), [&](const Sibling& s) {
        return keptSet.count(s.window) == 0 && s.mapped && !s.inputOnly;
    });
    const bool outOfOrder = [&] {
        // The lock's own windows keep their order too (the unlock sheet above the overlays).
        std::size_t next = 0;
        for (auto it = lowestKept; it != stack_.end(); ++it) {
            if (keptSet.count(it->window) == 0) {
                continue;
            }
            while (next < kept.size() && kept[next] != it->window) {
                ++next;
            }
            if (next == kept.size()) {
                return true;
            }
        }
        return false;
    }();
    if (lowestKept != stack_.end() && (otherAbove || outOfOrder)) {
        // Raised one after the other, they end on top in their own order.
        for (xcb_window_t window : kept) {
            const std::uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        }
        ++restacks_;
        mended = true;
    }
    if (mended) {
        xcb_flush(connection_);
    }
    return mended;
}

}  // namespace lumenvale
