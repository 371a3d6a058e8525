/*
 * Holds the keyboard and pointer grabs that block input during a lock, and decides what each
 * grabbed event does. Events come either from the input connection (onInputEvent) or, through a Qt
 * native event filter, from Qt's own connection (handleNativeEvent). Both paths turn key and
 * button events into X11InputEvent, pass them to decide(), and hand what passes to sink_. Grabs
 * are taken by takeGrabs and retried either by a bounded loop (takeGrabsPatiently) or by a
 * background task (keepGrabbingTask). Each start, stop or release bumps generation_, so a sleeping
 * task that wakes up under an older value quits. While logind or the screen saver reports a system
 * lock screen, the grabs are released and events pass untouched.
 */
#include "Platform/X11/EventTapManager.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "Clients/X11TapEventTranslation.h"
#include "Platform/DBus/LogindClient.h"
#include "Platform/DBus/ScreenSaverWatcher.h"
#include "Platform/QtMainExecutor.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11InputConnection.h"
#include "Platform/X11/X11Session.h"
#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/AppNotifications.h"
#include "Services/FileLog.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

// About one second of quick retries: another client's grab (a menu that is still open) usually ends soon.
constexpr int kQuickGrabAttempts = 10;
constexpr Duration kQuickRetryDelay = 100ms;
// Used by keepGrabbingTask from its tenth attempt on, once the quick retries are spent.
constexpr Duration kSlowRetryDelay = 1s;
// Wait after resume before the system lock state is read and the grabs are retried.
constexpr Duration kWakeDelay = 500ms;
// Grab breaks closer together than this count as one episode and are logged once.
constexpr Duration kGrabBreakLogSpacing = 1s;

// Only statuses that can clear by themselves are retried; failed (no answer from the server) and
// success end the loop at once.
bool worthRetrying(GrabStatus status) {
    return status == GrabStatus::alreadyGrabbed || status == GrabStatus::notViewable ||
           status == GrabStatus::frozen || status == GrabStatus::invalidTime;
}

// Names for the log line in reportGrabFailure; failed has no X status name, so it falls through to
// "no answer".
const char* grabStatusName(GrabStatus status) {
    switch (status) {
        case GrabStatus::success:
            return "Success";
        case GrabStatus::alreadyGrabbed:
            return "AlreadyGrabbed";
        case GrabStatus::invalidTime:
            return "InvalidTime";
        case GrabStatus::notViewable:
            return "NotViewable";
        case GrabStatus::frozen:
            return "Frozen";
        case GrabStatus::failed:
            break;
    }
    return "no answer";
}

// Core device events only; XInput 2 device events arrive as XCB_GE_GENERIC and are checked
// separately.
bool isDeviceEvent(std::uint8_t type) {
    return type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE || type == XCB_BUTTON_PRESS ||
           type == XCB_BUTTON_RELEASE || type == XCB_MOTION_NOTIFY;
}

// Events about our windows that another client can make up (SendEvent) to mislead Qt about them.
bool isWindowStateEvent(std::uint8_t type) {
    switch (type) {
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CONFIGURE_NOTIFY:
        case XCB_VISIBILITY_NOTIFY:
        case XCB_EXPOSE:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Qt native event filter that hands every xcb event to the manager; returning true removes the
// event from Qt's processing.
class EventTapManager::Filter final : public QAbstractNativeEventFilter {
public:
    explicit Filter(EventTapManager& manager) : manager_(manager) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // Native events of any other type pass through untouched.
        return eventType == "xcb_generic_event_t" && manager_.handleNativeEvent(message);
    }

private:
    EventTapManager& manager_;
};

// Production wiring: sleeps run on a clock bound to the Qt main-thread executor, and the session
// check is a function that is evaluated again on each permissionStatus call.
EventTapManager::Dependencies EventTapManager::liveDependencies() {
    Dependencies dependencies;
    dependencies.executor = std::make_shared<QtMainExecutor>();
    dependencies.clock = std::make_shared<ContinuousClock>(dependencies.executor);
    dependencies.notifications = DependencyValues::current().get<NotificationCenterKey>();
    dependencies.logind = &LogindClient::shared();
    dependencies.screenSaver = &ScreenSaverWatcher::shared();
    dependencies.canProtectSession = [] {
        return thisSessionCanBeProtected();
    };
    dependencies.input = X11InputConnection::shared();
    return dependencies;
}

EventTapManager& EventTapManager::shared() {
    // Created with new and never deleted, so the destructor does not run at process exit.
    static EventTapManager* const instance = new EventTapManager(liveDependencies());
    return *instance;
}

EventTapManager::EventTapManager(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      input_(dependencies_.input ? dependencies_.input : X11InputConnection::shared()),
      context_(std::make_unique<QObject>()),
      filter_(std::make_unique<Filter>(*this)),
      keysyms_(input_->isValid() ? xcb_key_symbols_alloc(input_->connection()) : nullptr,
               [](xcb_key_symbols_t* symbols) {
                   // keysyms_ is null when the input connection is invalid, so the deleter has to
                   // accept null.
                   if (symbols) {
                       xcb_key_symbols_free(symbols);
                   }
               }),
      xkb_(input_->connection()),
      translator_(input_->connection()),
      grab_(input_),
      // A held key then repeats as presses alone, so a quick release and press is always a new press.
      repeats_(xkb_.requestDetectableAutoRepeat()) {
    // The XInput opcode is read from Qt's connection because XI2 events are seen in
    // handleNativeEvent, which gets Qt's events; 0 means the extension is absent and is checked at
    // the XI2 filter.
    if (xcb_connection_t* qt = qtXcbConnection()) {
        const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(qt, &xcb_input_id);
        if (xinput && xinput->present) {
            xinputOpcode_ = xinput->major_opcode;
        }
    }
    // Both tokens are cancelled in the destructor, so the lambdas never run on a destroyed
    // manager.
    inputHandler_ =
        input_->addHandler([this](const xcb_generic_event_t* event) { return onInputEvent(event); });
    inputReplaced_ =
        input_->onReplaced([this](xcb_connection_t* previous) { onInputConnectionReplaced(previous); });
    input_->dispatchSoon();  // setting up the keyboard waited for replies
    // Without a QCoreApplication no filter is installed, and only the input connection's events
    // are decided.
    if (auto* app = QCoreApplication::instance()) {
        app->installNativeEventFilter(filter_.get());
    }
}

EventTapManager::~EventTapManager() {
    // Pending tasks are cancelled first so that none resumes and grabs again while the rest is
    // torn down; the grabs are released last.
    keepGrabbing_.cancel();
    refresh_.cancel();
    wake_.cancel();
    inputHandler_.cancel();
    inputReplaced_.cancel();
    if (auto* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(filter_.get());
    }
    stopObservers();
    wakeObserver_.cancel();
    grab_.ungrab();
}

bool EventTapManager::onMainThread() const {
    // The main thread is the one context_ belongs to, which is the thread that constructed the
    // manager.
    return context_->thread() == QThread::currentThread();
}

// Runs inline on the main thread; from any other thread the work is queued on context_'s thread
// and runs after the caller has returned.
void EventTapManager::onMain(std::function<void()> work) {
    if (onMainThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

EventTapClient::PermissionStatus EventTapManager::permissionStatus() const {
    // A missing canProtectSession function counts as denied.
    const bool trusted = dependencies_.canProtectSession && dependencies_.canProtectSession();
    return trusted ? EventTapClient::PermissionStatus::authorized : EventTapClient::PermissionStatus::denied;
}

// Checked in order, first match wins: permission, then whether grabs are possible at all, then
// whether the keymap has grab-breaking keys.
std::optional<EventTapError> EventTapManager::refusal() const {
    if (permissionStatus() != EventTapClient::PermissionStatus::authorized) {
        return EventTapError{EventTapError::Kind::permissionDenied};
    }
    if (!grab_.isValid()) {
        return EventTapError{EventTapError::Kind::failedToCreate};  // a session that allows capture
    }
    if (keyboardCanBreakGrabs()) {
        return EventTapError{EventTapError::Kind::grabBreakingKeys};
    }
    return std::nullopt;
}

// Does nothing if already holding; otherwise bumps generation_ so older retry tasks stop, and
// clears repeat state and any press the sink remembers.
void EventTapManager::beginHolding() {
    if (holding_) {
        return;
    }
    ++generation_;
    keepGrabbing_.cancel();
    holding_ = true;
    repeats_.reset();
    forgetPress();
}

GrabStatus EventTapManager::takeGrabs() {
    const GrabStatus status = grab_.grab();
    if (status == GrabStatus::success && !inputHeldWaiters_.empty()) {
        // The waiter list is swapped out before the calls, so a waiter that registers another
        // starts a new list instead of changing the one being walked.
        for (auto& held : std::exchange(inputHeldWaiters_, {})) {
            held();
        }
    }
    return status;
}

// Up to kQuickGrabAttempts tries spaced kQuickRetryDelay apart. If AlreadyGrabbed keeps coming
// back, attempts 1 through 9 each sleep 100 ms and attempt 10 reports, which is about 900 ms. A
// status that is not worth retrying reports on the first attempt.
Task<std::optional<EventTapError>> EventTapManager::takeGrabsPatiently(std::uint64_t generation) {
    for (int attempt = 1;; ++attempt) {
        const GrabStatus status = takeGrabs();
        if (status == GrabStatus::success) {
            co_return std::nullopt;
        }
        if (!worthRetrying(status) || attempt >= kQuickGrabAttempts) {
            // The error is computed before the ungrab, so it still reflects which device was not
            // held.
            const EventTapError error = reportGrabFailure();
            holding_ = false;
            inputHeldWaiters_.clear();
            grab_.ungrab();
            co_return error;
        }
        co_await dependencies_.clock->sleep(kQuickRetryDelay);
        // If the hold was restarted or dropped during the sleep, the loop quits without
        // ungrabbing; the new state now owns the grabs.
        if (generation != generation_ || !holding_) {
            co_return EventTapError{EventTapError::Kind::failedToCreate};  // given up meanwhile
        }
    }
}

EventTapError EventTapManager::reportGrabFailure() const {
    // The keyboard is blamed whenever it is not held; only with the keyboard held is the pointer
    // taken as the device that failed.
    const bool keyboard = !grab_.keyboardHeld();
    const GrabStatus status = keyboard ? grab_.keyboardStatus() : grab_.pointerStatus();
    // AlreadyGrabbed and Frozen mean another client holds the device; every other status maps to
    // failedToCreate.
    const bool heldElsewhere = status == GrabStatus::alreadyGrabbed || status == GrabStatus::frozen;
    const char* device = keyboard ? "keyboard" : "pointer";
    fileLog(std::string("🔒 Cannot lock - the ") + device + " grab failed (" + grabStatusName(status) + ")" +
                (heldElsewhere ? std::string(": another program holds the ") + device : std::string()),
            FileLogLevel::error);
    if (!heldElsewhere) {
        return EventTapError{EventTapError::Kind::failedToCreate};
    }
    return EventTapError{keyboard ? EventTapError::Kind::keyboardHeldElsewhere
                                  : EventTapError::Kind::pointerHeldElsewhere};
}

Task<Result<void, EventTapError>> EventTapManager::holdInput() {
    using HoldResult = Result<void, EventTapError>;
    if (const auto refused = refusal()) {
        co_return HoldResult::failure(*refused);
    }
    // A hold that already has its grabs, or has handed them to the system lock screen, succeeds
    // without another attempt.
    if (holding_ && (grab_.held() || fields_.isSystemLockUIActive)) {
        co_return HoldResult::success();
    }
    beginHolding();
    // beginHolding skips its own cancel when a hold is already on, so any background retry is
    // stopped here before the patient loop takes over.
    keepGrabbing_.cancel();
    if (const auto error = co_await takeGrabsPatiently(generation_)) {
        co_return HoldResult::failure(*error);
    }
    co_return HoldResult::success();
}

// Synchronous variant: one grab attempt. On failure the hold stays on, retries continue in the
// background, and the caller gets false.
bool EventTapManager::holdInputNow() {
    if (!holding_) {
        if (refusal()) {
            return false;
        }
        beginHolding();
    }
    if (grab_.held() || fields_.isSystemLockUIActive) {
        return true;
    }
    if (takeGrabs() == GrabStatus::success) {
        return true;
    }
    keepGrabbing();
    return false;
}

// The callback runs now if the grabs are held, or else after the next successful takeGrabs. It is
// dropped if the hold ends before that, and never runs when there is no hold.
void EventTapManager::whenInputHeld(std::function<void()> held) {
    if (!holding_) {
        return;  // nothing will be held
    }
    if (grab_.held() || fields_.isSystemLockUIActive) {
        held();
        return;
    }
    inputHeldWaiters_.push_back(std::move(held));
    keepGrabbing();
}

void EventTapManager::releaseHeldInput() {
    if (!onMainThread()) {
        onMain([this] { releaseHeldInput(); });
        return;
    }
    // While blocking is active only stopBlocking ends the hold; releaseHeldInput is for a hold
    // that was taken without starting the tap.
    if (active_ || !holding_) {
        return;
    }
    holding_ = false;
    inputHeldWaiters_.clear();
    ++generation_;
    keepGrabbing_.cancel();
    grab_.ungrab();
}

Task<Result<void, EventTapError>> EventTapManager::startBlocking() {
    using StartResult = Result<void, EventTapError>;
    if (active_) {
        co_return StartResult::success();
    }
    if (const auto refused = refusal()) {
        co_return StartResult::failure(*refused);
    }
    // Reset so that a keymap gaining grab-breaking keys during this run is logged once.
    grabBreakingKeysReported_ = false;
    beginHolding();
    // Bumped again even when beginHolding returned early, so a retry loop left from holdInput sees
    // a stale generation and stops.
    const std::uint64_t generation = ++generation_;
    keepGrabbing_.cancel();
    // Grabs already taken by holdInput are reused; no second attempt is made.
    if (!grab_.held()) {
        if (const auto error = co_await takeGrabsPatiently(generation)) {
            co_return StartResult::failure(*error);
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
        // Cancelling the token disconnects the signal; a new start cancels the old one first so
        // connections do not pile up.
        wakeObserver_ = ObserverToken([connection] { QObject::disconnect(connection); });
    }
    startObservers();
    refreshSystemLockUIState("start");
    co_return StartResult::success();
}

// Also ends a hold that never became active. Each step is safe to repeat, so calling it twice just
// releases again.
void EventTapManager::stopBlocking() {
    if (!onMainThread()) {
        onMain([this] { stopBlocking(); });
        return;
    }
    ++generation_;
    keepGrabbing_.cancel();
    refresh_.cancel();
    wake_.cancel();
    holding_ = false;
    inputHeldWaiters_.clear();
    if (!active_) {
        // A start that is still retrying, input held for a lock screen, or a tap lost after wake: release
        // whatever is left of the grabs.
        grab_.ungrab();
        return;
    }
    wakeObserver_.cancel();
    stopObservers();
    setSystemLockUIActive(false);
    fields_.lastSystemLockUICheck.reset();
    grab_.ungrab();
    active_ = false;
    fields_.isOverlayVisible = false;
    fields_.emergency.forgetPresses();
}

// Also repairs: each call tries to grab. It logs only when the grabs were believed held, which
// means the server took them away silently.
bool EventTapManager::isTapEnabled() {
    if (!active_) {
        return false;
    }
    if (fields_.isSystemLockUIActive) {
        return true;  // released on purpose while the system's lock screen is up
    }
    const bool believedHeld = grab_.held();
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

// One consumer per kind: a new stream finishes the previous one. The slot is replaced on the main
// thread, possibly after the new stream has already been returned.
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
    // The low seven bits are the event code; the high bit (0x80) marks an event sent with
    // SendEvent.
    const std::uint8_t type = event->response_type & 0x7f;
    // Without a connection of our own, the grabs are held on Qt's and their events come this way.
    if (input_->feed(event)) {
        return true;
    }
    if (!holding_) {
        return false;
    }
    // Any client can make up an event and send it to any window (SendEvent); the server marks it. While
    // input is held none reaches our windows: no key, click, focus change or loss of a window of ours.
    const bool synthetic = (event->response_type & 0x80) != 0;
    if (synthetic && (isDeviceEvent(type) || type == XCB_GE_GENERIC || isWindowStateEvent(type))) {
        return true;
    }
    // Nor a drag and drop: another client's drop would type into the unlock entry.
    if (type == XCB_CLIENT_MESSAGE &&
        isDragAndDrop(*reinterpret_cast<const xcb_client_message_event_t*>(event))) {
        return true;
    }
    if (fields_.isSystemLockUIActive) {
        return false;  // our grabs are released: everything goes where it would go
    }
    // Qt's connection holds no grab: its input events come from a moment ours were not held (before we took
    // them, or while the server had taken them away). Its keys are decided and handed on as ours are, so
    // that none typed in that moment is lost to the lock's entry; all that passes reaches our windows
    // through the delivery.
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        onGrabbedKey(*reinterpret_cast<const xcb_key_press_event_t*>(event), type == XCB_KEY_PRESS);
        return true;
    }
    if (isDeviceEvent(type)) {
        return true;
    }
    // Only XInput 2 device events, key press through motion, are swallowed; other XI2 events and
    // other extensions pass.
    if (type == XCB_GE_GENERIC) {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        return xinputOpcode_ != 0 && generic->extension == xinputOpcode_ &&
               generic->event_type >= XCB_INPUT_KEY_PRESS && generic->event_type <= XCB_INPUT_MOTION;
    }
    if (type == XCB_FOCUS_OUT) {
        // Whoever moved the focus, Qt must go on taking our window for the active one: what the user sees
        // and types stays as it was, and the focus comes back to us.
        const auto* focus = reinterpret_cast<const xcb_focus_out_event_t*>(event);
        // A Pointer detail concerns the window under the pointer rather than a real move of the
        // focus, so it does not trigger a focus check.
        if (focus->detail != XCB_NOTIFY_DETAIL_POINTER) {
            keepFocusSoon();
        }
        return true;
    }
    return false;
}

// The atoms are looked up with only-if-exists and cached once at least one is found; until then
// every client message repeats the lookup.
bool EventTapManager::isDragAndDrop(const xcb_client_message_event_t& message) {
    if (dragAndDropAtoms_.empty()) {
        // Only the names another client has interned can come: none is made here.
        xcb_connection_t* connection = qtXcbConnection();
        for (const char* name : {"XdndEnter", "XdndPosition", "XdndDrop", "XdndLeave"}) {
            if (const xcb_atom_t atom = internAtom(connection, name, true); atom != XCB_ATOM_NONE) {
                dragAndDropAtoms_.push_back(atom);
            }
        }
        if (dragAndDropAtoms_.empty()) {
            return false;  // asked again at the next message: nobody drags yet
        }
    }
    return std::find(dragAndDropAtoms_.begin(), dragAndDropAtoms_.end(), message.type) !=
           dragAndDropAtoms_.end();
}

// Coalesces a burst of focus-outs into one queued check, which runs after the current events have
// been handled.
void EventTapManager::keepFocusSoon() {
    if (focusCheckQueued_) {
        return;
    }
    focusCheckQueued_ = true;
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            focusCheckQueued_ = false;
            const xcb_window_t window = sink_ ? sink_->keyWindow() : XCB_WINDOW_NONE;
            if (!holding_ || fields_.isSystemLockUIActive || window == XCB_WINDOW_NONE ||
                !input_->isValid()) {
                return;
            }
            xcb_connection_t* connection = input_->connection();
            auto* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
            // A failed reply counts as "not ours", so the focus is taken back.
            const bool ours = reply && reply->focus == window;
            std::free(reply);
            // The blocking reply may have left events queued on the connection; they are
            // dispatched instead of waiting for the next wakeup.
            input_->dispatchSoon();
            if (!ours) {
                takeInputFocus(window);
            }
        },
        Qt::QueuedConnection);
}

bool EventTapManager::onInputEvent(const xcb_generic_event_t* event) {
    if (xkb_.isKeymapChange(event)) {
        onKeymapChanged();
        // Keymap events are not consumed, so other handlers on this connection see them too.
        return false;  // the hotkey manager needs it too
    }
    if (grab_.isGrabBroken(event)) {
        onGrabsBroken();
        return true;
    }
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        if (keysyms_) {
            // Keeps the keysym table in step with the server's keyboard mapping; the event goes on
            // to other handlers.
            xcb_refresh_keyboard_mapping(keysyms_.get(), reinterpret_cast<xcb_mapping_notify_event_t*>(
                                                             const_cast<xcb_generic_event_t*>(event)));
        }
        return false;
    }
    // Without a hold, the only input this connection sees is the lock hotkey's: not ours to decide.
    if (!holding_ || !isDeviceEvent(type) || (event->response_type & 0x80) != 0) {
        return false;
    }
    switch (type) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            onGrabbedKey(*reinterpret_cast<const xcb_key_press_event_t*>(event), type == XCB_KEY_PRESS);
            break;
        default:
            onGrabbedPointer(*reinterpret_cast<const xcb_button_press_event_t*>(event), type);
            break;
    }
    return true;
}

// A break that happens while a hold is on, and no system lock screen is up, is answered by
// grabbing again at once.
void EventTapManager::onGrabsBroken() {
    if (!holding_ || fields_.isSystemLockUIActive) {
        return;  // given up on purpose
    }
    // One line per episode: a breaking key held down breaks them again and again.
    const Instant now = dependencies_.clock->now();
    // The timestamp is updated on every break, so breaks at 0 s, 0.6 s and 1.2 s produce a single
    // log line: each gap stays within one second.
    if (!lastGrabBreakLogged_ || now - *lastGrabBreakLogged_ > kGrabBreakLogSpacing) {
        fileLog("Input grabs ended by the X server - taking them back", FileLogLevel::warning);
    }
    lastGrabBreakLogged_ = now;
    retakeGrabs();
}

void EventTapManager::onInputConnectionReplaced(xcb_connection_t* previous) {
    grab_.connectionReplaced(previous);
    // The moment without grabs ends here; the keyboard's state, read over the new connection, can wait the
    // few milliseconds it takes (keys queue on the new connection meanwhile).
    if (holding_ && !fields_.isSystemLockUIActive) {
        retakeGrabs();
    }
    xcb_connection_t* connection = input_->connection();
    // Everything bound to the old connection is rebuilt on the new one: keyboard, auto-repeat
    // setting, keysyms and translator. keysyms_ becomes null if there is no connection.
    xkb_ = XkbKeyboard(connection);
    repeats_.setDetectableAutoRepeat(xkb_.requestDetectableAutoRepeat());
    keysyms_.reset(connection ? xcb_key_symbols_alloc(connection) : nullptr);
    translator_.rebind(connection);
    input_->dispatchSoon();
}

void EventTapManager::onGrabbedKey(const xcb_key_press_event_t& event, bool press) {
    X11InputEvent input;
    input.kind = press ? X11InputEvent::Kind::keyPress : X11InputEvent::Kind::keyRelease;
    input.state = event.state;
    input.keycode = event.detail;
    input.keysym = keysymOf(event.detail);
    // Repeat detection runs before decide, so the verdict and the delivery get the same autoRepeat
    // flag.
    input.autoRepeat = repeats_.isRepeat(event.detail, event.time, press);
    if (!decide(translateX11Event(input))) {
        return;
    }
    // A key reaches the sink only if decide passes it, the translator maps it, and a sink is set.
    if (const auto key = translator_.translate(event.detail, event.state, press); key && sink_) {
        sink_->deliverKey(*key, press, input.autoRepeat, event.detail, event.state, event.time);
    }
}

void EventTapManager::onGrabbedPointer(const xcb_button_press_event_t& event, std::uint8_t type) {
    X11InputEvent input;
    input.state = event.state;
    switch (type) {
        case XCB_BUTTON_PRESS:
            input.kind = X11InputEvent::Kind::buttonPress;
            input.button = event.detail;
            break;
        case XCB_BUTTON_RELEASE:
            input.kind = X11InputEvent::Kind::buttonRelease;
            input.button = event.detail;
            break;
        default:
            input.kind = X11InputEvent::Kind::motion;
            break;
    }
    // decide runs even without a sink, so unlock and emergency logic still sees pointer events.
    const bool pass = decide(translateX11Event(input));
    const QPoint position(event.root_x, event.root_y);
    if (!sink_) {
        return;
    }
    // Motion is delivered only as a drag; motion that is not passed is dropped without a trace.
    if (type == XCB_MOTION_NOTIFY) {
        if (pass) {
            sink_->deliverDrag(position, event.state, event.time);
        }
        return;
    }
    if (pass) {
        sink_->deliverButton(event.detail, type == XCB_BUTTON_PRESS, position, event.state, event.time);
    } else if (type == XCB_BUTTON_RELEASE) {
        sink_->forgetPress();  // the release of a press that reached us was swallowed
    }
}

bool EventTapManager::decide(const TapEvent& tap) {
    // The surroundings are read for each event: current screen count, and whether the sink has a
    // key window.
    const TapSurroundings surroundings{static_cast<int>(QGuiApplication::screens().size()),
                                       sink_ && sink_->keyWindow() != XCB_WINDOW_NONE};
    // The verdict's side effects run before pass is returned: a lock-screen recheck, an unlock
    // request on its stream, and an emergency unlock with its notification.
    const TapVerdict verdict = decideTapEvent(fields_, tap, surroundings, dependencies_.clock->now());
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
    return verdict.pass;
}

void EventTapManager::forgetPress() {
    if (sink_) {
        sink_->forgetPress();
    }
}

// Releases may have been missed while the grabs were gone, so repeat state and the sink's
// remembered press are cleared before grabbing again.
void EventTapManager::retakeGrabs() {
    repeats_.reset();
    forgetPress();
    if (takeGrabs() == GrabStatus::success) {
        keepGrabbing_.cancel();
        return;
    }
    keepGrabbing();
}

void EventTapManager::keepGrabbing() {
    // At most one background retry runs; it keeps the generation that was current when it was
    // spawned.
    if (keepGrabbing_.isRunning()) {
        return;
    }
    keepGrabbing_ = spawn(
        dependencies_.executor, [this, generation = generation_] { return keepGrabbingTask(generation); },
        [](bool) {});
}

// Unbounded. Attempts 1 through 9 wait 100 ms each, and attempt 10 onward waits 1 s, so roughly
// nine tries fall in the first 0.9 s and then one per second. It stops on success, on a new
// generation, on the hold ending, or when a system lock screen is up.
Task<bool> EventTapManager::keepGrabbingTask(std::uint64_t generation) {
    for (int attempt = 1;; ++attempt) {
        co_await dependencies_.clock->sleep(attempt < kQuickGrabAttempts ? kQuickRetryDelay
                                                                         : kSlowRetryDelay);
        if (generation != generation_ || !holding_ || fields_.isSystemLockUIActive) {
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
    // The lock state is read off the main thread, and the generation is checked again after both
    // awaits, since a stop may happen during either.
    const bool systemLocked = co_await detectSystemLockUI();
    if (generation != generation_ || !active_) {
        co_return false;
    }
    applySystemLockUI(systemLocked);
    // With the system lock screen up, the grabs stay released; its observers retake them when it
    // goes away.
    if (fields_.isSystemLockUIActive) {
        co_return false;
    }
    if (takeGrabs() == GrabStatus::success) {
        keepGrabbing_.cancel();
        co_return true;
    }
    fileLog("Event tap disabled after wake - recreating...", FileLogLevel::warning);
    // Stops any background retry so that only this bounded loop tries to grab.
    keepGrabbing_.cancel();
    repeats_.reset();
    // The loop also ends early if grabs become impossible, and then falls through to the
    // auto-unlock.
    for (int attempt = 1; grab_.isValid(); ++attempt) {
        co_await dependencies_.clock->sleep(kQuickRetryDelay);
        if (generation != generation_ || !active_) {
            co_return false;
        }
        if (takeGrabs() == GrabStatus::success) {
            co_return true;
        }
        if (attempt >= kQuickGrabAttempts) {
            break;
        }
    }
    // Giving up here drops the hold and the active state and posts the emergency-unlock
    // notification, so the screen is not left locked without input.
    fileLog("Failed to recreate event tap after wake - auto-unlocking", FileLogLevel::error);
    grab_.ungrab();
    holding_ = false;
    inputHeldWaiters_.clear();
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

// The reason argument is not used. The result is applied only if no start or stop has bumped the
// generation since the check was spawned.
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
    // The check time is recorded even when the state is unchanged.
    fields_.lastSystemLockUICheck = dependencies_.clock->now();
    if (locked == fields_.isSystemLockUIActive) {
        return;
    }
    setSystemLockUIActive(locked);
    if (locked) {
        // Let everything through to the system's lock screen, which needs the grabs itself.
        keepGrabbing_.cancel();
        grab_.ungrab();
        forgetPress();
    } else {
        retakeGrabs();
    }
}

// The callback fires only on an actual change.
void EventTapManager::setSystemLockUIActive(bool active) {
    if (fields_.isSystemLockUIActive == active) {
        return;
    }
    fields_.isSystemLockUIActive = active;
    if (systemLockUIChanged_) {
        systemLockUIChanged_(active);
    }
}

void EventTapManager::startObservers() {
    // Cleared first so that repeated starts do not duplicate connections.
    stopObservers();
    auto observe = [this](auto* sender, auto signal, const char* reason) {
        const auto connection = QObject::connect(sender, signal, context_.get(),
                                                 [this, reason] { refreshSystemLockUIState(reason); });
        systemLockUIObservers_.emplace_back([connection] { QObject::disconnect(connection); });
    };
    // The owner of a system lock screen can crash or be killed while it is up, leaving nobody holding the
    // screen: when an owner comes or goes, look again at once.
    auto observeOwner = [this](auto* sender, auto signal) {
        // Owner changes matter only while a lock screen is believed up; otherwise they are
        // ignored.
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
    // Key codes come from key positions and do not move; the keysyms that tell modifier keys apart and the
    // text that keys type do.
    if (input_->isValid()) {
        // The keysym table is refreshed on every keymap event; only the translator reload and the
        // breaking-keys check are coalesced.
        keysyms_.reset(xcb_key_symbols_alloc(input_->connection()));
    }
    if (keymapCheckQueued_) {
        return;
    }
    // A new map comes as several events: read it once they are all in.
    keymapCheckQueued_ = true;
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            keymapCheckQueued_ = false;
            translator_.reload();
            input_->dispatchSoon();
            if (!active_) {
                return;
            }
            // A lock is refused with such keys; one that runs can only say so, once.
            const bool breakable = keyboardCanBreakGrabs();
            if (breakable && !grabBreakingKeysReported_) {
                fileLog(
                    "Keyboard map now has keys that break the input grabs (keyboard option "
                    "grab:break_actions): the lock can be ended from the keyboard",
                    FileLogLevel::error);
            }
            // Stored each time, so the line is logged again only after a map without such keys is
            // followed by one that has them. For example: breakable (logged), breakable (silent),
            // clean, breakable (logged again).
            grabBreakingKeysReported_ = breakable;
        },
        Qt::QueuedConnection);
}

std::uint32_t EventTapManager::keysymOf(std::uint8_t keycode) const {
    // Column 0 is the unshifted keysym; 0 is returned when there is no keysym table.
    return keysyms_ ? xcb_key_symbols_get_keysym(keysyms_.get(), keycode, 0) : 0;
}

}  // namespace lumenvale
