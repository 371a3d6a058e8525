#include "Platform/X11/CarbonHotkeyManager.h"

#include <xcb/xcb_keysyms.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Platform/X11/X11Connection.h"
#include "Services/FileLog.h"

namespace lumenvale {
namespace {

// Caps Lock and Num Lock (Mod2 on common keymaps) change the state X matches grabs against.
constexpr std::uint16_t kIgnoredModifiers[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                               XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint16_t kModifierBits = 0xff;

std::vector<xcb_keycode_t> keycodesFor(xcb_connection_t* connection, xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> keycodes;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (!symbols) {
        return keycodes;
    }
    if (xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym)) {
        for (xcb_keycode_t* code = found; *code != XCB_NO_SYMBOL; ++code) {
            if (std::find(keycodes.begin(), keycodes.end(), *code) == keycodes.end()) {
                keycodes.push_back(*code);
            }
        }
        std::free(found);
    }
    xcb_key_symbols_free(symbols);
    return keycodes;
}

void logRegisterFailure(int status) {
    fileLog("Failed to register Carbon hotkey: OSStatus " + std::to_string(status), FileLogLevel::error);
}

}  // namespace

class CarbonHotkeyManager::Filter final : public QAbstractNativeEventFilter {
public:
    explicit Filter(CarbonHotkeyManager& manager) : manager_(manager) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        return eventType == "xcb_generic_event_t" && manager_.handleNativeEvent(message);
    }

private:
    CarbonHotkeyManager& manager_;
};

CarbonHotkeyManager::CarbonHotkeyManager()
    : connection_(qtXcbConnection()),
      root_(rootWindowOf(connection_)),
      context_(std::make_unique<QObject>()),
      filter_(std::make_unique<Filter>(*this)) {}

CarbonHotkeyManager::~CarbonHotkeyManager() {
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
    if (!connection_) {
        logRegisterFailure(kNoDisplayStatus);
        return;
    }
    const std::vector<xcb_keycode_t> keycodes = keycodesFor(connection_, kLockKeysym);
    if (keycodes.empty()) {
        logRegisterFailure(kNoDisplayStatus);
        return;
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
    if (failure != 0) {
        // All or nothing: a hotkey that works only with Num Lock on would be worse than none.
        for (xcb_keycode_t keycode : keycodes) {
            for (std::uint16_t ignored : kIgnoredModifiers) {
                xcb_ungrab_key(connection_, keycode, root_, kLockModifiers | ignored);
            }
        }
        xcb_flush(connection_);
        logRegisterFailure(failure);
        return;
    }
    lockKeycodes_ = keycodes;
    repeats_.reset();
}

void CarbonHotkeyManager::unregisterAllHotkeys() {
    if (!onMainThread()) {
        QMetaObject::invokeMethod(
            context_.get(), [this] { unregisterAllHotkeys(); }, Qt::QueuedConnection);
        return;
    }
    if (connection_ && !lockKeycodes_.empty()) {
        for (xcb_keycode_t keycode : lockKeycodes_) {
            for (std::uint16_t ignored : kIgnoredModifiers) {
                xcb_ungrab_key(connection_, keycode, root_, kLockModifiers | ignored);
            }
        }
        xcb_flush(connection_);
    }
    lockKeycodes_.clear();
    removeEventHandler();
    lockCallback_ = nullptr;
}

void CarbonHotkeyManager::installEventHandler() {
    if (handlerInstalled_) {
        return;
    }
    if (auto* app = QCoreApplication::instance()) {
        app->installNativeEventFilter(filter_.get());
        handlerInstalled_ = true;
    } else {
        fileLog("Failed to install Carbon event handler: OSStatus " + std::to_string(kNoDisplayStatus),
                FileLogLevel::error);
    }
}

void CarbonHotkeyManager::removeEventHandler() {
    if (!handlerInstalled_) {
        return;
    }
    if (auto* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(filter_.get());
    }
    handlerInstalled_ = false;
}

bool CarbonHotkeyManager::isLockKeycode(xcb_keycode_t keycode) const {
    return std::find(lockKeycodes_.begin(), lockKeycodes_.end(), keycode) != lockKeycodes_.end();
}

bool CarbonHotkeyManager::handleNativeEvent(void* message) {
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return false;
    }
    const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->event != root_ || !isLockKeycode(key->detail)) {
        return false;
    }
    const bool press = type == XCB_KEY_PRESS;
    const bool repeat = repeats_.isRepeat(key->detail, key->time, press);
    if (!press || repeat ||
        (key->state & kModifierBits & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)) != kLockModifiers) {
        return true;
    }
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
