/*
 * Answers which character a key types in the current XKB layout, at the base level with no
 * modifiers, by asking the X server over Qt's own xcb connection. The keymap is compiled lazily
 * and dropped whenever a native event filter sees an XKB new-keyboard or map notification. The
 * keyboard state is fetched afresh on each question, so the active layout group is always current.
 * textOf turns the resulting keysym into the text shown, with dead keys named by their accent.
 */
#include "Platform/Keyboard/XkbLayoutSymbols.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

// The macro only hides that member name from C++ while the header is read.
#define explicit explicit_  // xcb/xkb.h names a struct member `explicit`
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <utility>

namespace lumenvale {
namespace {

// A dead key types nothing by itself; it is named by the accent it puts on the next letter.
constexpr std::array<std::pair<xkb_keysym_t, const char*>, 13> kDeadKeys{{
    {XKB_KEY_dead_grave, "`"},
    {XKB_KEY_dead_acute, "´"},
    {XKB_KEY_dead_circumflex, "^"},
    {XKB_KEY_dead_tilde, "~"},
    {XKB_KEY_dead_macron, "¯"},
    {XKB_KEY_dead_breve, "˘"},
    {XKB_KEY_dead_abovedot, "˙"},
    {XKB_KEY_dead_diaeresis, "¨"},
    {XKB_KEY_dead_abovering, "°"},
    {XKB_KEY_dead_doubleacute, "˝"},
    {XKB_KEY_dead_caron, "ˇ"},
    {XKB_KEY_dead_cedilla, "¸"},
    {XKB_KEY_dead_ogonek, "˛"},
}};

std::optional<std::string> textOf(xkb_keysym_t keysym) {
    // Dead keys are looked up in the table before converting, so they are named by an accent
    // rather than by their own text.
    for (const auto& [dead, accent] : kDeadKeys) {
        if (keysym == dead) {
            return std::string(accent);
        }
    }
    char utf8[16] = {};
    // The result counts the terminating NUL. So 0 (no character), 1 (empty) and -1 (buffer too
    // small) all give nothing.
    if (xkb_keysym_to_utf8(keysym, utf8, sizeof utf8) <= 1) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(utf8);
    // Only the first character is tested.
    if (text.isEmpty() || text.at(0).isSpace() || !text.at(0).isPrint()) {
        return std::nullopt;  // Tab, Return, Escape, the space bar: not a symbol to show
    }
    // Keycaps print letters in capitals; a letter without a capital of the same length stays as typed.
    const QString upper = text.toUpper();
    // For example, "a" becomes "A", but "ß" uppercases to "SS", whose length differs, so it stays
    // "ß".
    return (upper.size() == text.size() ? upper : text).toStdString();
}

}  // namespace

void XkbLayoutSymbols::ContextDeleter::operator()(xkb_context* context) const {
    xkb_context_unref(context);
}

void XkbLayoutSymbols::KeymapDeleter::operator()(xkb_keymap* keymap) const {
    xkb_keymap_unref(keymap);
}

std::shared_ptr<XkbLayoutSymbols> XkbLayoutSymbols::forApplication() {
    // qGuiApp is null without a GUI application, and the X11 interface is null on any other
    // platform.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return nullptr;
    }
    auto symbols = std::make_shared<XkbLayoutSymbols>(x11->connection());
    // A reader whose setup failed is not returned, so the caller caches a null and never retries.
    return symbols->isAvailable() ? symbols : nullptr;
}

XkbLayoutSymbols::XkbLayoutSymbols(xcb_connection_t* connection)
    : connection_(connection), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    // firstEvent_ doubles as the availability flag; 0 here makes isAvailable false and tells the
    // destructor that no filter was installed.
    if (!context_ || !xkb_x11_setup_xkb_extension(
                         connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent_, nullptr)) {
        firstEvent_ = 0;
        return;
    }
    device_ = xkb_x11_get_core_keyboard_device_id(connection_);
    if (device_ < 0) {
        firstEvent_ = 0;
        return;
    }
    // Told when the keymap changes; added to what the connection's other users asked for.
    constexpr std::uint16_t kChanges = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    // Selects the same change events in both masks for the core keyboard only.
    xcb_xkb_select_events(connection_, static_cast<xcb_xkb_device_spec_t>(device_), kChanges, 0, kChanges, 0,
                          0, nullptr);
    xcb_flush(connection_);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XkbLayoutSymbols::~XkbLayoutSymbols() {
    if (firstEvent_ != 0 && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool XkbLayoutSymbols::loadKeymap() {
    keymap_.reset(
        xkb_x11_keymap_new_from_device(context_.get(), connection_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS));
    return keymap_ != nullptr;
}

std::optional<std::string> XkbLayoutSymbols::keySymbol(std::uint8_t keycode) {
    // The keymap is compiled lazily and again after a change event has reset it.
    if (!isAvailable() || (!keymap_ && !loadKeymap())) {
        return std::nullopt;
    }
    // The state is read from the server on every question, so a group switched since the last one
    // is seen.
    xkb_state* state = xkb_x11_state_new_from_device(keymap_.get(), connection_, device_);
    if (!state) {
        return std::nullopt;
    }
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state, keycode);
    xkb_state_unref(state);
    if (layout == XKB_LAYOUT_INVALID) {
        return std::nullopt;
    }
    const xkb_keysym_t* keysyms = nullptr;
    // Level 0 is the unmodified level. A key with no keysym, or with several, at that level gives
    // nothing.
    if (xkb_keymap_key_get_syms_by_level(keymap_.get(), keycode, layout, 0, &keysyms) != 1) {
        return std::nullopt;
    }
    return textOf(keysyms[0]);
}

bool XkbLayoutSymbols::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Masking off the top bit also matches events sent by another client. All XKB events share the
    // base code and are told apart by xkbType.
    if ((event->response_type & 0x7f) == firstEvent_) {
        const auto kind = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t*>(event)->xkbType;
        if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) {
            keymap_.reset();  // read again at the next question
        }
    }
    return false;  // Qt follows the same changes for its own keyboard
}

}  // namespace lumenvale
