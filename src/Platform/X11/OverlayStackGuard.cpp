#include "Platform/X11/OverlayStackGuard.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "Platform/X11/X11Connection.h"

namespace lumenvale {
namespace {

// Another client that insists on being on top would otherwise make us restack in a loop.
constexpr auto kMinimumRestackSpacing = std::chrono::milliseconds(50);

template <class Reply>
struct FreeDeleter {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter<Reply>>;

}  // namespace

OverlayStackGuard::OverlayStackGuard(WindowList keepOnTop, std::function<bool()> paused, QObject* parent)
    : QObject(parent), keepOnTop_(std::move(keepOnTop)), paused_(std::move(paused)) {}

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
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    running_ = true;
    scheduleCheck();
    return true;
}

bool OverlayStackGuard::connect() {
    xcb_connection_t* ours = qtXcbConnection();
    if (!ours) {
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(ours);
    ourBase_ = setup->resource_id_base;
    ourMask_ = setup->resource_id_mask;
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
    retry_ = std::make_unique<QTimer>();
    retry_->setSingleShot(true);
    QObject::connect(retry_.get(), &QTimer::timeout, this, [this] { check(); });
    return true;
}

void OverlayStackGuard::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    retry_->stop();
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &none);
    xcb_flush(connection_);
}

void OverlayStackGuard::disconnect() {
    notifier_.reset();
    retry_.reset();
    running_ = false;
    if (connection_) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

void OverlayStackGuard::onReadable() {
    if (!connection_) {
        return;
    }
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY:
            case XCB_UNMAP_NOTIFY:
            case XCB_CONFIGURE_NOTIFY:
            case XCB_CIRCULATE_NOTIFY:
            case XCB_REPARENT_NOTIFY:
                changed = true;
                break;
            default:
                break;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        disconnect();
        return;
    }
    if (changed && running_) {
        scheduleCheck();
    }
}

void OverlayStackGuard::scheduleCheck() {
    if (!retry_ || retry_->isActive()) {
        return;
    }
    // On the next turn of the loop, unless we restacked a moment ago: the events of one change, and the
    // windows of one lock, are taken together.
    const auto sinceLast = std::chrono::steady_clock::now() - lastRestack_;
    const auto wait = sinceLast >= kMinimumRestackSpacing ? std::chrono::steady_clock::duration::zero()
                                                          : kMinimumRestackSpacing - sinceLast;
    retry_->start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
}

bool OverlayStackGuard::check() {
    if (!running_ || (paused_ && paused_())) {
        return false;
    }
    const std::vector<xcb_window_t> kept = keepOnTop_ ? keepOnTop_() : std::vector<xcb_window_t>{};
    if (kept.empty()) {
        return false;
    }
    const std::set<xcb_window_t> keptSet(kept.begin(), kept.end());
    const auto isOurs = [this](xcb_window_t window) {
        return (window & ~ourMask_) == ourBase_;
    };

    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree) {
        return false;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    // Attributes of every child, asked for at once.
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(count);
    for (int i = 0; i < count; ++i) {
        cookies.push_back(xcb_get_window_attributes(connection_, children[i]));
    }
    struct Child {
        xcb_window_t window;
        bool viewable;
        bool inputOutput;
        bool unmapped;
    };
    std::vector<Child> stack;  // bottom to top
    stack.reserve(count);
    for (int i = 0; i < count; ++i) {
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, cookies[i], nullptr));
        if (!attributes) {
            continue;  // gone meanwhile
        }
        stack.push_back({children[i], attributes->map_state == XCB_MAP_STATE_VIEWABLE,
                         attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT,
                         attributes->map_state == XCB_MAP_STATE_UNMAPPED});
    }

    bool mended = false;
    for (const Child& child : stack) {
        if (keptSet.count(child.window) && child.unmapped) {
            xcb_map_window(connection_, child.window);
            mended = true;
        }
    }
    const auto lowestKept = std::find_if(stack.begin(), stack.end(),
                                         [&](const Child& child) { return keptSet.count(child.window) > 0; });
    const bool foreignAbove = std::any_of(lowestKept, stack.end(), [&](const Child& child) {
        return !isOurs(child.window) && child.viewable && child.inputOutput;
    });
    if (foreignAbove && lowestKept != stack.end()) {
        // Ours from the lowest overlay up, raised in their own order, end on top in that order.
        for (auto it = lowestKept; it != stack.end(); ++it) {
            if (isOurs(it->window) && (keptSet.count(it->window) || it->viewable)) {
                const std::uint32_t above = XCB_STACK_MODE_ABOVE;
                xcb_configure_window(connection_, it->window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            }
        }
        lastRestack_ = std::chrono::steady_clock::now();
        ++restacks_;
        mended = true;
    }
    if (mended) {
        xcb_flush(connection_);
    }
    return mended;
}

}  // namespace lumenvale
