#include "Platform/X11/CarbonHotkeyManager.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Clients/X11KeyPositions.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11InputConnection.h"
#include "Services/FileLog.h"

namespace lumenvale {
namespace {

// Caps Lock and Num Lock (Mod2 on common keymaps) change the state X matches grabs against.
constexpr std::uint16_t kIgnoredModifiers[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                               XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint16_t kModifierBits = 0xff;

void logRegisterFailure(int status) {
    fileLog("Failed to register Carbon hotkey: OSStatus " + std::to_string(status), FileLogLevel::error);
}

}  // namespace

CarbonHotkeyManager::CarbonHotkeyManager(std::shared_ptr<X11InputConnection> input)
    : input_(input ? std::move(input) : X11InputConnection::shared()),
      connection_(input_->connection()),
      root_(input_->root()),
      context_(std::make_unique<QObject>()),
      xkb_(connection_),
      repeats_(xkb_.requestDetectableAutoRepeat()) {
    replaced_ =
        input_->onReplaced([this](xcb_connection_t* previous) { onInputConnectionReplaced(previous); });
    input_->dispatchSoon();
}

CarbonHotkeyManager::~CarbonHotkeyManager() {
    replaced_.cancel();
    unregisterAllHotkeys();
}

CarbonHotkeyManager& CarbonHotkeyManager::shared() {
    static CarbonHotkeyManager* const instance = new CarbonHotkeyManager();
    return *instance;
}

bool CarbonHotkeyManager::onMainThread() const {
    return context_->thread() == QThread::currentThread();
}

void CarbonHotkeyManager::registerLockHotkey(std::function<void()> callback) {
    if (!onMainThread()) {
        QMetaObject::invokeMethod(
            context_.get(),
            [this, callback = std::move(callback)]() mutable { registerLockHotkey(std::move(callback)); },
            Qt::QueuedConnection);
        return;
    }
    unregisterAllHotkeys();
    lockCallback_ = std::move(callback);
    installEventHandler();
    grabLockKeys();
}

void CarbonHotkeyManager::grabLockKeys() {
    if (!connection_) {
        logRegisterFailure(kNoDisplayStatus);
        return;
    }
    std::vector<xcb_keycode_t> keycodes;
    for (std::uint8_t keycode : x11KeycodesForVirtualKeyCode(kLockKeyCode)) {
        keycodes.push_back(keycode);
    }
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : keycodes) {
        for (std::uint16_t ignored : kIgnoredModifiers) {
            // owner_events false: the press is always reported to the root window, never to a window of ours.
            cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, kLockModifiers | ignored, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    int failure = 0;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            if (failure == 0) {
                failure = error->error_code;
            }
            std::free(error);
        }
    }
    input_->dispatchSoon();
    lockKeycodes_ = keycodes;
    if (failure != 0) {
        // All or nothing: a hotkey that works only with Num Lock on would be worse than none.
        ungrabLockKeys();
        logRegisterFailure(failure);
        return;
    }
    repeats_.reset();
}

void CarbonHotkeyManager::ungrabLockKeys() {
    if (connection_ && !lockKeycodes_.empty()) {
        for (xcb_keycode_t keycode : lockKeycodes_) {
            for (std::uint16_t ignored : kIgnoredModifiers) {
                xcb_ungrab_key(connection_, keycode, root_, kLockModifiers | ignored);
            }
        }
        xcb_flush(connection_);
    }
    lockKeycodes_.clear();
}

void CarbonHotkeyManager::unregisterAllHotkeys() {
    if (!onMainThread()) {
        QMetaObject::invokeMethod(
            context_.get(), [this] { unregisterAllHotkeys(); }, Qt::QueuedConnection);
        return;
    }
    ungrabLockKeys();
    removeEventHandler();
    lockCallback_ = nullptr;
}

void CarbonHotkeyManager::installEventHandler() {
    if (handler_.isActive()) {
        return;
    }
    if (!input_->isValid()) {
        fileLog("Failed to install Carbon event handler: OSStatus " + std::to_string(kNoDisplayStatus),
                FileLogLevel::error);
        return;
    }
    handler_ = input_->addHandler([this](const xcb_generic_event_t* event) { return onInputEvent(event); });
}

void CarbonHotkeyManager::removeEventHandler() {
    handler_.cancel();
}

void CarbonHotkeyManager::onInputConnectionReplaced(xcb_connection_t* previous) {
    if (previous) {
        // Given back (Qt's): its key grabs go with it.
        for (xcb_keycode_t keycode : lockKeycodes_) {
            for (std::uint16_t ignored : kIgnoredModifiers) {
                xcb_ungrab_key(previous, keycode, rootWindowOf(previous), kLockModifiers | ignored);
            }
        }
        xcb_flush(previous);
    }
    lockKeycodes_.clear();
    connection_ = input_->connection();
    root_ = input_->root();
    xkb_ = XkbKeyboard(connection_);
    repeats_.setDetectableAutoRepeat(xkb_.requestDetectableAutoRepeat());
    if (lockCallback_) {
        grabLockKeys();
    }
}

bool CarbonHotkeyManager::isLockKeycode(xcb_keycode_t keycode) const {
    return std::find(lockKeycodes_.begin(), lockKeycodes_.end(), keycode) != lockKeycodes_.end();
}

bool CarbonHotkeyManager::onInputEvent(const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (xkb_.isKeymapChange(event) && lockCallback_ && !regrabQueued_) {
        // A new keyboard may come with other keycodes; one map change arrives as several events.
        regrabQueued_ = true;
        QMetaObject::invokeMethod(
            context_.get(),
            [this] {
                regrabQueued_ = false;
                if (lockCallback_) {
                    ungrabLockKeys();
                    grabLockKeys();
                }
            },
            Qt::QueuedConnection);
        return false;
    }
    // A key event made up by another client (SendEvent) is no press of the hotkey.
    if ((type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) || (event->response_type & 0x80) != 0) {
        return false;
    }
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->event != root_ || !isLockKeycode(key->detail)) {
        return false;
    }
    const bool press = type == XCB_KEY_PRESS;
    const bool repeat = repeats_.isRepeat(key->detail, key->time, press);
    if (!press || repeat ||
        (key->state & kModifierBits & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)) != kLockModifiers) {
        return true;
    }
    // The lock that follows takes the keyboard, and this key's release may reach it instead of us: the key
    // must not count as still held at the next lock.
    repeats_.reset();
    // Run the callback after this event has been handled, never inside the filter.
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            if (lockCallback_) {
                lockCallback_();
            }
        },
        Qt::QueuedConnection);
    return true;
}

}  // namespace lumenvale
