#include "Platform/X11/EventTapManager.h"
#include "Services/AppNotifications.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <chrono>
#include <cmath>

#include "Clients/X11TapEventTranslation.h"
#include "Platform/DBus/LogindClient.h"
#include "Platform/DBus/ScreenSaverWatcher.h"
#include "Platform/QtMainExecutor.h"
#include "Platform/X11/InputGrabWindow.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Session.h"
#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/FileLog.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

// About one second of quick retries: another client's grab (a menu that is still open) usually ends soon.
constexpr int kQuickGrabAttempts = 10;
constexpr Duration kQuickRetryDelay = 100ms;
constexpr Duration kSlowRetryDelay = 1s;
constexpr Duration kWakeDelay = 500ms;
// Grab losses closer together than this belong to one episode.
constexpr Duration kGrabLossEpisodeEnd = 1s;

constexpr std::uint16_t kButtonMaskBit[] = {0, 1 << 8, 1 << 9, 1 << 10, 1 << 11, 1 << 12};

bool worthRetrying(GrabStatus status) {
    return status == GrabStatus::alreadyGrabbed || status == GrabStatus::notViewable ||
           status == GrabStatus::frozen || status == GrabStatus::invalidTime;
}

bool isGrabMode(std::uint8_t mode) {
    return mode == XCB_NOTIFY_MODE_GRAB || mode == XCB_NOTIFY_MODE_UNGRAB;
}

TapSurroundings currentSurroundings() {
    return TapSurroundings{static_cast<int>(QGuiApplication::screens().size()),
                           QGuiApplication::focusWindow() != nullptr};
}

// The window of ours that a passed event belongs to: the focused one for keys, the one under the pointer
// for buttons and motion.
QWindow* targetWindow(bool keyEvent, int rootX, int rootY) {
    if (keyEvent) {
        return QGuiApplication::focusWindow();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    return QGuiApplication::topLevelAt(QPoint(qRound(rootX / ratio), qRound(rootY / ratio)));
}

QPoint nativeLocalPosition(QWindow* window, int rootX, int rootY) {
    const qreal ratio = window->devicePixelRatio();
    const QPoint local = window->mapFromGlobal(QPoint(qRound(rootX / ratio), qRound(rootY / ratio)));
    return QPoint(qRound(local.x() * ratio), qRound(local.y() * ratio));
}

}  // namespace

class EventTapManager::Filter final : public QAbstractNativeEventFilter {
public:
    explicit Filter(EventTapManager& manager) : manager_(manager) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        return eventType == "xcb_generic_event_t" && manager_.handleNativeEvent(message);
    }

private:
    EventTapManager& manager_;
};

EventTapManager::Dependencies EventTapManager::liveDependencies() {
    Dependencies dependencies;
    dependencies.executor = std::make_shared<QtMainExecutor>();
    dependencies.clock = std::make_shared<ContinuousClock>(dependencies.executor);
    dependencies.notifications = DependencyValues::current().get<NotificationCenterKey>();
    dependencies.logind = &LogindClient::shared();
    dependencies.screenSaver = &ScreenSaverWatcher::shared();
    dependencies.canProtectSession = [] {
        return canProtectSession(currentX11SessionFacts());
    };
    return dependencies;
}

EventTapManager& EventTapManager::shared() {
    static EventTapManager* const instance = new EventTapManager(liveDependencies());
    return *instance;
}

EventTapManager::EventTapManager(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      connection_(qtXcbConnection()),
      context_(std::make_unique<QObject>()),
      filter_(std::make_unique<Filter>(*this)),
      keysyms_(connection_ ? xcb_key_symbols_alloc(connection_) : nullptr,
               [](xcb_key_symbols_t* symbols) {
                   if (symbols) {
                       xcb_key_symbols_free(symbols);
                   }
               }),
      xkb_(connection_),
      // A held key then repeats as presses alone, so a quick release and press is always a new press.
      repeats_(xkb_.requestDetectableAutoRepeat()) {
    if (connection_) {
        const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection_, &xcb_input_id);
        if (xinput && xinput->present) {
            xinputOpcode_ = xinput->major_opcode;
        }
    }
    if (auto* app = QCoreApplication::instance()) {
        app->installNativeEventFilter(filter_.get());
    }
}

EventTapManager::~EventTapManager() {
    keepGrabbing_.cancel();
    refresh_.cancel();
    wake_.cancel();
    if (auto* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(filter_.get());
    }
    stopObservers();
    wakeObserver_.cancel();
    grab_.reset();
}

bool EventTapManager::onMainThread() const {
    return context_->thread() == QThread::currentThread();
}

void EventTapManager::onMain(std::function<void()> work) {
    if (onMainThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

xcb_window_t EventTapManager::inputWindow() const {
    return grab_ ? grab_->window() : XCB_WINDOW_NONE;
}

EventTapClient::PermissionStatus EventTapManager::permissionStatus() const {
    const bool trusted = dependencies_.canProtectSession && dependencies_.canProtectSession();
    return trusted ? EventTapClient::PermissionStatus::authorized : EventTapClient::PermissionStatus::denied;
}

Task<Result<void, EventTapError>> EventTapManager::startBlocking() {
    using StartResult = Result<void, EventTapError>;
    if (active_) {
        co_return StartResult::success();
    }
    if (!connection_ || permissionStatus() != EventTapClient::PermissionStatus::authorized) {
        co_return StartResult::failure(EventTapError{EventTapError::Kind::permissionDenied});
    }
    if (keyboardCanBreakGrabs()) {
        co_return StartResult::failure(EventTapError{EventTapError::Kind::grabBreakingKeys});
    }
    grabBreakingKeysReported_ = false;
    const std::uint64_t generation = ++generation_;
    keepGrabbing_.cancel();
    grab_ = std::make_unique<InputGrabWindow>(connection_);
    if (!grab_->isValid()) {
        grab_.reset();
        co_return StartResult::failure(EventTapError{EventTapError::Kind::failedToCreate});
    }
    repeats_.reset();
    lastGrabLoss_.reset();
    for (int attempt = 1;; ++attempt) {
        const GrabStatus status = grab_->grab();
        if (status == GrabStatus::success) {
            break;
        }
        if (!worthRetrying(status) || attempt >= kQuickGrabAttempts) {
            grab_.reset();
            co_return StartResult::failure(EventTapError{EventTapError::Kind::failedToCreate});
        }
        co_await dependencies_.clock->sleep(kQuickRetryDelay);
        if (generation != generation_ || !grab_) {
            co_return StartResult::failure(EventTapError{EventTapError::Kind::failedToCreate});
        }
    }
    active_ = true;

    wakeObserver_.cancel();
    if (dependencies_.logind) {
        const auto connection = QObject::connect(
            dependencies_.logind, &LogindClient::prepareForSleep, context_.get(), [this](bool start) {
                if (start || !active_) {
                    return;
                }
                fileLog("System woke from sleep - recreating event tap...", FileLogLevel::warning);
                wake_ = spawn(
                    dependencies_.executor,
                    [this, generation = generation_] { return recreateAfterWakeTask(generation); },
                    [](bool) {});
            });
        wakeObserver_ = ObserverToken([connection] { QObject::disconnect(connection); });
    }
    startObservers();
    refreshSystemLockUIState("start");
    co_return StartResult::success();
}

void EventTapManager::stopBlocking() {
    if (!onMainThread()) {
        onMain([this] { stopBlocking(); });
        return;
    }
    ++generation_;
    keepGrabbing_.cancel();
    refresh_.cancel();
    wake_.cancel();
    if (!active_) {
        // A start that is still retrying, or a tap lost after wake: release whatever is left of the grabs.
        grab_.reset();
        return;
    }
    wakeObserver_.cancel();
    stopObservers();
    fields_.isSystemLockUIActive = false;
    fields_.lastSystemLockUICheck.reset();
    grab_.reset();
    active_ = false;
    fields_.isOverlayVisible = false;
    fields_.emergency.forgetPresses();
}

bool EventTapManager::isTapEnabled() {
    if (!active_ || !grab_) {
        return false;
    }
    if (fields_.isSystemLockUIActive) {
        return true;  // released on purpose while the system's lock screen is up
    }
    const bool believedHeld = grab_->held();
    if (takeGrabs() == GrabStatus::success) {
        keepGrabbing_.cancel();
        return true;
    }
    if (believedHeld) {
        fileLog("Event tap disabled by timeout - re-enabling...", FileLogLevel::warning);
    }
    keepGrabbing();
    return false;
}

AsyncStream<Unit> EventTapManager::makeStream(StreamKind kind) {
    auto made = AsyncStream<Unit>::make();
    onMain([this, kind, continuation = made.second] {
        auto& slot = kind == StreamKind::emergency ? emergencyContinuation_ : unlockRequestContinuation_;
        if (slot) {
            slot->finish();
        }
        slot = continuation;
    });
    return std::move(made.first);
}

void EventTapManager::updateEmergencyConfig(const EmergencyHotkeyConfig& config) {
    onMain([this, config] { fields_.emergency.update(config); });
}

void EventTapManager::setOverlayVisible(bool visible) {
    onMain([this, visible] { fields_.isOverlayVisible = visible; });
}

void EventTapManager::setOverlayScreenCount(int count) {
    onMain([this, count] { fields_.overlayScreenCount = count; });
}

bool EventTapManager::handleNativeEvent(void* message) {
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (xkb_.isKeymapChange(event)) {
        onKeymapChanged();
        return false;
    }
    // Any client can make up an event and send it to any window (SendEvent); the server marks it. Such an
    // input event decides nothing (no emergency press, no unlock request) and, while blocking, reaches none
    // of our windows.
    const bool synthetic = (event->response_type & 0x80) != 0;
    switch (type) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY:
            return synthetic ? active_.load() : onDeviceEvent(type, event);
        case XCB_GE_GENERIC:
            return synthetic ? active_.load() : onGenericEvent(event);
        case XCB_MAPPING_NOTIFY:
            if (keysyms_) {
                xcb_refresh_keyboard_mapping(keysyms_.get(),
                                             reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            }
            return false;
        default:
            break;
    }
    if (!grab_ || !grab_->isValid()) {
        return false;
    }
    const xcb_window_t ours = grab_->window();
    if (synthetic) {
        return onSyntheticWindowEvent(type, event, ours);
    }
    switch (type) {
        case XCB_FOCUS_IN:
            return reinterpret_cast<xcb_focus_in_event_t*>(event)->event == ours;
        case XCB_FOCUS_OUT: {
            const auto* focus = reinterpret_cast<xcb_focus_out_event_t*>(event);
            if (!isGrabMode(focus->mode) || grab_->predatesLastGrab(focus->sequence)) {
                return focus->event == ours;
            }
            if (focus->event == ours) {
                if (grab_->keyboardHeld()) {
                    onGrabLost(true, false);
                }
                return true;
            }
            // Our grab moves the focus to our window only in name (the input focus stays where it was); Qt
            // would otherwise take the overlay for inactive and stop delivering keys to it.
            return focus->mode == XCB_NOTIFY_MODE_GRAB && grab_->keyboardHeld();
        }
        case XCB_ENTER_NOTIFY:
            return reinterpret_cast<xcb_enter_notify_event_t*>(event)->event == ours;
        case XCB_LEAVE_NOTIFY: {
            const auto* leave = reinterpret_cast<xcb_leave_notify_event_t*>(event);
            if (leave->event != ours) {
                return false;
            }
            if (isGrabMode(leave->mode) && !grab_->predatesLastGrab(leave->sequence) &&
                grab_->pointerHeld()) {
                onGrabLost(false, true);
            }
            return true;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            if (unmap->window != ours) {
                return false;
            }
            if (grab_->keyboardHeld() || grab_->pointerHeld()) {
                onGrabLost(true, true);
            }
            return true;
        }
        case XCB_REPARENT_NOTIFY: {
            // Inside another client's window ours is viewable only while that client wants it to be.
            const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (reparent->window != ours) {
                return false;
            }
            if (reparent->parent != rootWindowOf(connection_)) {
                grab_->keyboardLost();
                grab_->pointerLost();
                onGrabLost(true, true);
            }
            return true;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (destroyed->window != ours) {
                return false;
            }
            grab_->windowDestroyed();
            onGrabLost(true, true);
            return true;
        }
        default:
            return false;
    }
}

bool EventTapManager::onSyntheticWindowEvent(std::uint8_t type, void* message, xcb_window_t ours) {
    if (!active_) {
        return false;
    }
    switch (type) {
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            // A made-up focus loss would have Qt take the overlay for inactive: none reaches our windows.
            const xcb_window_t window = type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT
                                            ? static_cast<xcb_focus_in_event_t*>(message)->event
                                            : static_cast<xcb_enter_notify_event_t*>(message)->event;
            if (window == ours) {
                verifyGrabsSoon();
            }
            return true;
        }
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY: {
            // These three share the layout of their first two windows.
            const auto* structure = static_cast<xcb_unmap_notify_event_t*>(message);
            if (structure->event != ours && structure->window != ours) {
                return false;
            }
            verifyGrabsSoon();
            return true;
        }
        default:
            return false;
    }
}

void EventTapManager::verifyGrabsSoon() {
    // However many made-up events arrive at once, the server is asked once.
    if (verifyQueued_) {
        return;
    }
    verifyQueued_ = true;
    QMetaObject::invokeMethod(
        context_.get(),
        [this, generation = generation_] {
            verifyQueued_ = false;
            if (generation == generation_) {
                verifyGrabs();
            }
        },
        Qt::QueuedConnection);
}

void EventTapManager::verifyGrabs() {
    if (!active_ || fields_.isSystemLockUIActive || !grab_) {
        return;
    }
    // Taking a grab we hold again is silent, and succeeds only while our window is fit to hold it.
    if (grab_->isViewableOnRoot() && grab_->grab() == GrabStatus::success) {
        return;
    }
    onGrabLost(true, true);
}

bool EventTapManager::onDeviceEvent(std::uint8_t type, void* message) {
    if (!active_) {
        return false;
    }
    // Key, button and motion events share one layout.
    auto* event = static_cast<xcb_key_press_event_t*>(message);
    X11InputEvent input;
    input.state = event->state;
    const bool keyEvent = type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE;
    switch (type) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            const bool press = type == XCB_KEY_PRESS;
            input.kind = press ? X11InputEvent::Kind::keyPress : X11InputEvent::Kind::keyRelease;
            input.keycode = event->detail;
            input.keysym = keysymOf(event->detail);
            input.autoRepeat = repeats_.isRepeat(event->detail, event->time, press);
            break;
        }
        case XCB_BUTTON_PRESS:
            input.kind = X11InputEvent::Kind::buttonPress;
            input.button = event->detail;
            break;
        case XCB_BUTTON_RELEASE:
            input.kind = X11InputEvent::Kind::buttonRelease;
            input.button = event->detail;
            break;
        default:
            input.kind = X11InputEvent::Kind::motion;
            break;
    }
    const bool ours = grab_ && grab_->isValid() && event->event == grab_->window();
    return decide(translateX11Event(input), ours, message, keyEvent, false);
}

bool EventTapManager::onGenericEvent(void* message) {
    const auto* generic = static_cast<xcb_ge_generic_event_t*>(message);
    if (!active_ || xinputOpcode_ == 0 || generic->extension != xinputOpcode_) {
        return false;
    }
    const auto eventType = generic->event_type;
    if (eventType < XCB_INPUT_KEY_PRESS || eventType > XCB_INPUT_MOTION) {
        return false;
    }
    // XInput2 key, button and motion events share one layout too.
    auto* event = static_cast<xcb_input_button_press_event_t*>(message);
    X11InputEvent input;
    input.state = static_cast<std::uint16_t>(event->mods.effective & 0xff);
    const std::uint32_t* buttons = xcb_input_button_press_button_mask(event);
    for (std::uint32_t button = 1; button <= 5 && event->buttons_len > 0; ++button) {
        if (buttons[0] & (1u << button)) {
            input.state |= kButtonMaskBit[button];
        }
    }
    const bool keyEvent = eventType == XCB_INPUT_KEY_PRESS || eventType == XCB_INPUT_KEY_RELEASE;
    switch (eventType) {
        case XCB_INPUT_KEY_PRESS:
        case XCB_INPUT_KEY_RELEASE: {
            const bool press = eventType == XCB_INPUT_KEY_PRESS;
            const auto keycode = static_cast<std::uint8_t>(event->detail);
            input.kind = press ? X11InputEvent::Kind::keyPress : X11InputEvent::Kind::keyRelease;
            input.keycode = keycode;
            input.keysym = keysymOf(keycode);
            const bool flagged = (event->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0;
            input.autoRepeat = repeats_.isRepeat(keycode, event->time, press) || flagged;
            break;
        }
        case XCB_INPUT_BUTTON_PRESS:
            input.kind = X11InputEvent::Kind::buttonPress;
            input.button = event->detail;
            break;
        case XCB_INPUT_BUTTON_RELEASE:
            input.kind = X11InputEvent::Kind::buttonRelease;
            input.button = event->detail;
            break;
        default:
            input.kind = X11InputEvent::Kind::motion;
            break;
    }
    const bool ours = grab_ && grab_->isValid() && event->event == grab_->window();
    return decide(translateX11Event(input), ours, message, keyEvent, true);
}

bool EventTapManager::decide(const TapEvent& tap, bool rewrite, void* message, bool keyEvent, bool xi2) {
    const TapVerdict verdict =
        decideTapEvent(fields_, tap, currentSurroundings(), dependencies_.clock->now());
    if (verdict.checkSystemLockUI) {
        refreshSystemLockUIState("event");
    }
    if (verdict.unlockRequest && unlockRequestContinuation_) {
        unlockRequestContinuation_->yield(Unit{});
    }
    if (verdict.emergencyCompleted) {
        postEmergencyUnlock();
        if (emergencyContinuation_) {
            emergencyContinuation_->yield(Unit{});
        }
    }
    if (!verdict.pass) {
        return true;
    }
    if (!rewrite) {
        return false;
    }
    // Reported to our input window by the grab: hand it to the window of ours it belongs to, or drop it
    // when there is none.
    if (xi2) {
        auto* event = static_cast<xcb_input_button_press_event_t*>(message);
        const int rootX = event->root_x >> 16;
        const int rootY = event->root_y >> 16;
        QWindow* target = targetWindow(keyEvent, rootX, rootY);
        if (!target) {
            return true;
        }
        const QPoint local = nativeLocalPosition(target, rootX, rootY);
        event->event = static_cast<xcb_window_t>(target->winId());
        event->child = XCB_WINDOW_NONE;
        event->event_x = local.x() * 65536;
        event->event_y = local.y() * 65536;
        return false;
    }
    auto* event = static_cast<xcb_key_press_event_t*>(message);
    QWindow* target = targetWindow(keyEvent, event->root_x, event->root_y);
    if (!target) {
        return true;
    }
    const QPoint local = nativeLocalPosition(target, event->root_x, event->root_y);
    event->event = static_cast<xcb_window_t>(target->winId());
    event->child = XCB_WINDOW_NONE;
    event->event_x = static_cast<std::int16_t>(local.x());
    event->event_y = static_cast<std::int16_t>(local.y());
    event->same_screen = 1;
    return false;
}

void EventTapManager::onGrabLost(bool keyboard, bool pointer) {
    if (!active_ || fields_.isSystemLockUIActive) {
        return;
    }
    if (keyboard) {
        grab_->keyboardLost();
    }
    if (pointer) {
        grab_->pointerLost();
    }
    // One line per episode: another client unmapping our window in a loop must not flood the log.
    const Instant now = dependencies_.clock->now();
    if (!lastGrabLoss_ || now - *lastGrabLoss_ > kGrabLossEpisodeEnd) {
        fileLog("Event tap disabled by user input - re-enabling...", FileLogLevel::warning);
    }
    lastGrabLoss_ = now;
    retakeGrabs();
}

void EventTapManager::retakeGrabs() {
    repeats_.reset();
    if (takeGrabs() == GrabStatus::success) {
        keepGrabbing_.cancel();
        return;
    }
    keepGrabbing();
}

GrabStatus EventTapManager::takeGrabs() {
    if (!grab_ || !grab_->isValid()) {
        return grabOnFreshWindow();
    }
    const GrabStatus status = grab_->grab();
    // Not viewable although we just mapped it: it sits inside an unmapped window of another client (or is
    // gone). Waiting would not help; a fresh window on the root will.
    if (status == GrabStatus::notViewable || status == GrabStatus::failed || !grab_->isViewableOnRoot()) {
        return grabOnFreshWindow();
    }
    return status;
}

GrabStatus EventTapManager::grabOnFreshWindow() {
    auto fresh = std::make_unique<InputGrabWindow>(connection_);
    const GrabStatus status = fresh->grab();
    // Whatever the old window still held has moved to the fresh one (or was lost with it).
    if (grab_) {
        grab_->abandon();
    }
    grab_ = std::move(fresh);
    return status;
}

void EventTapManager::keepGrabbing() {
    if (keepGrabbing_.isRunning()) {
        return;
    }
    keepGrabbing_ = spawn(
        dependencies_.executor, [this, generation = generation_] { return keepGrabbingTask(generation); },
        [](bool) {});
}

Task<bool> EventTapManager::keepGrabbingTask(std::uint64_t generation) {
    for (int attempt = 1;; ++attempt) {
        co_await dependencies_.clock->sleep(attempt < kQuickGrabAttempts ? kQuickRetryDelay
                                                                         : kSlowRetryDelay);
        if (generation != generation_ || !active_ || fields_.isSystemLockUIActive) {
            co_return false;
        }
        if (takeGrabs() == GrabStatus::success) {
            repeats_.reset();
            co_return true;
        }
    }
}

Task<bool> EventTapManager::recreateAfterWakeTask(std::uint64_t generation) {
    co_await dependencies_.clock->sleep(kWakeDelay);
    if (generation != generation_ || !active_) {
        co_return false;
    }
    const bool systemLocked = co_await detectSystemLockUI();
    if (generation != generation_ || !active_) {
        co_return false;
    }
    applySystemLockUI(systemLocked);
    if (fields_.isSystemLockUIActive) {
        co_return false;
    }
    if (grab_ && grab_->isValid() && grab_->grab() == GrabStatus::success) {
        keepGrabbing_.cancel();
        co_return true;
    }
    fileLog("Event tap disabled after wake - recreating...", FileLogLevel::warning);
    keepGrabbing_.cancel();
    grab_ = std::make_unique<InputGrabWindow>(connection_);
    repeats_.reset();
    for (int attempt = 1; grab_->isValid(); ++attempt) {
        if (grab_->grab() == GrabStatus::success) {
            co_return true;
        }
        if (attempt >= kQuickGrabAttempts) {
            break;
        }
        co_await dependencies_.clock->sleep(kQuickRetryDelay);
        if (generation != generation_ || !active_) {
            co_return false;
        }
    }
    fileLog("Failed to recreate event tap after wake - auto-unlocking", FileLogLevel::error);
    grab_.reset();
    active_ = false;
    postEmergencyUnlock();
    co_return false;
}

Task<bool> EventTapManager::detectSystemLockUI() {
    LogindClient* logind = dependencies_.logind;
    ScreenSaverWatcher* screenSaver = dependencies_.screenSaver;
    // Read back from the services themselves; an answer that cannot be had counts as "not locked".
    co_return co_await background([logind, screenSaver] {
        if (logind) {
            if (auto hint = logind->lockedHint(); hint.ok() && hint.value()) {
                return true;
            }
        }
        if (screenSaver) {
            if (auto active = screenSaver->isActive(); active.ok() && active.value()) {
                return true;
            }
        }
        return false;
    });
}

void EventTapManager::refreshSystemLockUIState(const char*) {
    if (!active_ || (!dependencies_.logind && !dependencies_.screenSaver)) {
        return;
    }
    const std::uint64_t generation = generation_;
    refresh_ = spawn(
        dependencies_.executor, [this] { return detectSystemLockUI(); },
        [this, generation](bool locked) {
            if (generation == generation_) {
                applySystemLockUI(locked);
            }
        });
}

void EventTapManager::applySystemLockUI(bool locked) {
    if (!active_) {
        return;
    }
    fields_.lastSystemLockUICheck = dependencies_.clock->now();
    if (locked == fields_.isSystemLockUIActive) {
        return;
    }
    fields_.isSystemLockUIActive = locked;
    if (locked) {
        // Let everything through to the system's lock screen, which needs the grabs itself.
        keepGrabbing_.cancel();
        if (grab_) {
            grab_->ungrab();
        }
    } else {
        retakeGrabs();
    }
}

void EventTapManager::startObservers() {
    stopObservers();
    auto observe = [this](auto* sender, auto signal, const char* reason) {
        const auto connection = QObject::connect(sender, signal, context_.get(),
                                                 [this, reason] { refreshSystemLockUIState(reason); });
        systemLockUIObservers_.emplace_back([connection] { QObject::disconnect(connection); });
    };
    // The owner of a system lock screen can crash or be killed while it is up, leaving nobody holding the
    // screen: when an owner comes or goes, look again at once.
    auto observeOwner = [this](auto* sender, auto signal) {
        const auto connection = QObject::connect(sender, signal, context_.get(), [this] {
            if (fields_.isSystemLockUIActive) {
                refreshSystemLockUIState("owner");
            }
        });
        systemLockUIObservers_.emplace_back([connection] { QObject::disconnect(connection); });
    };
    if (auto* logind = dependencies_.logind) {
        observe(logind, &LogindClient::lockRequested, "lock");
        observe(logind, &LogindClient::unlockRequested, "unlock");
        observe(logind, &LogindClient::lockedHintChanged, "lockedHint");
        observeOwner(logind, &LogindClient::ownerChanged);
    }
    if (auto* screenSaver = dependencies_.screenSaver) {
        observe(screenSaver, &ScreenSaverWatcher::activeChanged, "screenSaver");
        observeOwner(screenSaver, &ScreenSaverWatcher::ownerChanged);
    }
}

void EventTapManager::stopObservers() {
    systemLockUIObservers_.clear();
}

void EventTapManager::postEmergencyUnlock() {
    // Posted after the event that completed the hotkey has been handled.
    QMetaObject::invokeMethod(
        context_.get(),
        [center = dependencies_.notifications] {
            if (center) {
                center->post(notifications::emergencyUnlockTriggered);
            }
        },
        Qt::QueuedConnection);
}

void EventTapManager::onKeymapChanged() {
    // Key codes come from key positions and do not move; only the keysyms that tell modifier keys apart do.
    if (connection_) {
        keysyms_.reset(xcb_key_symbols_alloc(connection_));
    }
    if (!active_ || keymapCheckQueued_) {
        return;
    }
    // A lock is refused with such keys; one that runs can only say so, once. A new map comes as several
    // events.
    keymapCheckQueued_ = true;
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            keymapCheckQueued_ = false;
            if (!active_) {
                return;
            }
            const bool breakable = keyboardCanBreakGrabs();
            if (breakable && !grabBreakingKeysReported_) {
                fileLog(
                    "Keyboard map now has keys that break the input grabs (keyboard option "
                    "grab:break_actions): the lock can be ended from the keyboard",
                    FileLogLevel::error);
            }
            grabBreakingKeysReported_ = breakable;
        },
        Qt::QueuedConnection);
}

std::uint32_t EventTapManager::keysymOf(std::uint8_t keycode) const {
    return keysyms_ ? xcb_key_symbols_get_keysym(keysyms_.get(), keycode, 0) : 0;
}

}  // namespace lumenvale
