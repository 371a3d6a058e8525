/*
 * Turns X core key events into Qt keys and text with xkbcommon. rebind() sets up the XKB extension
 * on a connection, creates the context and a locale compose table the first time, then reload()
 * compiles the core keyboard's keymap and state. translate() sets the xkb state from each event's
 * core state rather than tracking presses, feeds presses to the compose state, and maps the keysym
 * to a Qt key. That mapping goes through the named-key table, then the function-key and
 * keypad-digit ranges, then the typed character. Without a state, every key comes out as
 * Qt::Key_unknown carrying only its modifiers.
 */
#include "Platform/X11/XkbKeyTranslator.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <clocale>
#include <cstdlib>
#include <utility>

namespace lumenvale {
namespace {

struct NamedKey {
    std::uint32_t keysym;
    int key;
};

// Keys that type nothing (or a control character) are known by name.
constexpr NamedKey kNamedKeys[] = {
    {XKB_KEY_BackSpace, Qt::Key_Backspace},
    {XKB_KEY_Tab, Qt::Key_Tab},
    {XKB_KEY_ISO_Left_Tab, Qt::Key_Backtab},
    {XKB_KEY_Return, Qt::Key_Return},
    {XKB_KEY_KP_Enter, Qt::Key_Enter},
    {XKB_KEY_Escape, Qt::Key_Escape},
    {XKB_KEY_Delete, Qt::Key_Delete},
    {XKB_KEY_KP_Delete, Qt::Key_Delete},
    {XKB_KEY_Insert, Qt::Key_Insert},
    {XKB_KEY_KP_Insert, Qt::Key_Insert},
    {XKB_KEY_Home, Qt::Key_Home},
    {XKB_KEY_KP_Home, Qt::Key_Home},
    {XKB_KEY_End, Qt::Key_End},
    {XKB_KEY_KP_End, Qt::Key_End},
    {XKB_KEY_Left, Qt::Key_Left},
    {XKB_KEY_KP_Left, Qt::Key_Left},
    {XKB_KEY_Right, Qt::Key_Right},
    {XKB_KEY_KP_Right, Qt::Key_Right},
    {XKB_KEY_Up, Qt::Key_Up},
    {XKB_KEY_KP_Up, Qt::Key_Up},
    {XKB_KEY_Down, Qt::Key_Down},
    {XKB_KEY_KP_Down, Qt::Key_Down},
    {XKB_KEY_Page_Up, Qt::Key_PageUp},
    {XKB_KEY_KP_Page_Up, Qt::Key_PageUp},
    {XKB_KEY_Page_Down, Qt::Key_PageDown},
    {XKB_KEY_KP_Page_Down, Qt::Key_PageDown},
    {XKB_KEY_KP_Begin, Qt::Key_Clear},
    {XKB_KEY_Shift_L, Qt::Key_Shift},
    {XKB_KEY_Shift_R, Qt::Key_Shift},
    {XKB_KEY_Control_L, Qt::Key_Control},
    {XKB_KEY_Control_R, Qt::Key_Control},
    {XKB_KEY_Alt_L, Qt::Key_Alt},
    {XKB_KEY_Alt_R, Qt::Key_Alt},
    {XKB_KEY_Meta_L, Qt::Key_Meta},
    {XKB_KEY_Meta_R, Qt::Key_Meta},
    {XKB_KEY_Super_L, Qt::Key_Super_L},
    {XKB_KEY_Super_R, Qt::Key_Super_R},
    {XKB_KEY_ISO_Level3_Shift, Qt::Key_AltGr},
    {XKB_KEY_Caps_Lock, Qt::Key_CapsLock},
    {XKB_KEY_Num_Lock, Qt::Key_NumLock},
    {XKB_KEY_Scroll_Lock, Qt::Key_ScrollLock},
    {XKB_KEY_Menu, Qt::Key_Menu},
    {XKB_KEY_Print, Qt::Key_Print},
    {XKB_KEY_Pause, Qt::Key_Pause},
};

// The contiguous keysym range from KP_Space to KP_Equal, which holds the keypad's digits,
// operators and navigation keysyms.
bool isKeypad(std::uint32_t keysym) {
    return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

// xkb_keysym_to_utf8 counts the terminating NUL and answers 0 when the keysym types nothing. So
// length > 1 means at least one character, and length - 1 drops the NUL. Example: 'a' answers 2,
// giving "a".
QString utf8Of(std::uint32_t keysym) {
    char buffer[16] = {};
    const int length = xkb_keysym_to_utf8(keysym, buffer, sizeof buffer);
    return length > 1 ? QString::fromUtf8(buffer, length - 1) : QString();
}

// The first non-empty of LC_ALL, LC_CTYPE and LANG, in that order of precedence; "C" when all are
// unset or empty.
const char* composeLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return value;
        }
    }
    return "C";
}

}  // namespace

// Lock, Mod2, Mod3 and Mod5 give no Qt modifier.
Qt::KeyboardModifiers qtModifiersFromX11State(std::uint16_t state) {
    Qt::KeyboardModifiers modifiers;
    if (state & XCB_MOD_MASK_SHIFT) {
        modifiers |= Qt::ShiftModifier;
    }
    if (state & XCB_MOD_MASK_CONTROL) {
        modifiers |= Qt::ControlModifier;
    }
    if (state & XCB_MOD_MASK_1) {
        modifiers |= Qt::AltModifier;
    }
    if (state & XCB_MOD_MASK_4) {
        modifiers |= Qt::MetaModifier;
    }
    return modifiers;
}

// Example F5: XKB_KEY_F5 - XKB_KEY_F1 = 4, so Qt::Key_F1 + 4 = Qt::Key_F5. KP_7 gives Qt::Key_0 +
// 7 = Qt::Key_7. The keypad flag is added by translate(), not here.
int qtKeyForKeysym(std::uint32_t keysym, const QString& text) {
    for (const NamedKey& named : kNamedKeys) {
        if (named.keysym == keysym) {
            return named.key;
        }
    }
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35) {
        return Qt::Key_F1 + static_cast<int>(keysym - XKB_KEY_F1);
    }
    if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9) {
        return Qt::Key_0 + static_cast<int>(keysym - XKB_KEY_KP_0);
    }
    // The character a key stands for names it, upper case for letters: 'a' and 'A' are both Qt::Key_A
    // (and so is Ctrl+A, whose text is a control character).
    for (const QString& typed : {utf8Of(keysym), text}) {
        // The keysym's own character is tried before the event text. So Ctrl+A, whose text is
        // 0x01, still gets 'a' upper-cased to 0x41, Qt::Key_A.
        if (typed.size() == 1 && typed.at(0).isPrint()) {
            return typed.at(0).toUpper().unicode();
        }
        // A character outside the BMP becomes its code point, unchanged in case.
        if (typed.size() == 2 && typed.at(0).isHighSurrogate()) {
            return static_cast<int>(QChar::surrogateToUcs4(typed.at(0), typed.at(1)));
        }
    }
    return Qt::Key_unknown;
}

XkbKeyTranslator::XkbKeyTranslator(xcb_connection_t* connection) {
    rebind(connection);
}

// The connection is stored even when the extension setup fails, and the old keymap and state go on
// serving. Context and compose state are made once; later rebinds reuse them. Without a compose
// table, translate() never composes.
void XkbKeyTranslator::rebind(xcb_connection_t* connection) {
    connection_ = connection;
    if (!connection_ || !xkb_x11_setup_xkb_extension(
                            connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        return;  // the map read last goes on serving
    }
    if (!context_) {
        context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context_) {
            return;
        }
        composeTable_ =
            xkb_compose_table_new_from_locale(context_, composeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (composeTable_) {
            compose_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
        }
    }
    reload();
}

XkbKeyTranslator::~XkbKeyTranslator() {
    xkb_compose_state_unref(compose_);
    xkb_compose_table_unref(composeTable_);
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

// The new keymap and state are built before the old ones are freed, so a failed read keeps the
// previous map working.
void XkbKeyTranslator::reload() {
    if (!context_ || !connection_) {
        return;
    }
    device_ = xkb_x11_get_core_keyboard_device_id(connection_);
    xkb_keymap* keymap = device_ >= 0 ? xkb_x11_keymap_new_from_device(context_, connection_, device_,
                                                                       XKB_KEYMAP_COMPILE_NO_FLAGS)
                                      : nullptr;
    xkb_state* state = keymap ? xkb_x11_state_new_from_device(keymap, connection_, device_) : nullptr;
    if (!state) {
        xkb_keymap_unref(keymap);
        return;  // keep the map we had
    }
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    // Bit i of the core state names kCoreModifiers[i]. A name missing from the keymap gets
    // XKB_MOD_INVALID, which updateState skips.
    static constexpr const char* kCoreModifiers[8] = {
        XKB_MOD_NAME_SHIFT, XKB_MOD_NAME_CAPS, XKB_MOD_NAME_CTRL, "Mod1", "Mod2", "Mod3", "Mod4", "Mod5"};
    for (int bit = 0; bit < 8; ++bit) {
        modIndex_[bit] = xkb_keymap_mod_get_index(keymap_, kCoreModifiers[bit]);
    }
    // Reset so that a sequence begun under the old map does not continue under the new one.
    if (compose_) {
        xkb_compose_state_reset(compose_);
    }
}

// Bits 0-7 of the core state are the modifiers and bits 13-14 the group. Example: 0x2001 sets
// Shift's xkb bit and group (0x2001 >> 13) & 3 = 1. The modifiers go in as depressed, the group as
// the locked layout.
void XkbKeyTranslator::updateState(std::uint16_t state) {
    // The event carries the modifiers and the group as they were: that is all that decides the keysym.
    xkb_mod_mask_t mods = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if ((state & (1u << bit)) && modIndex_[bit] != XKB_MOD_INVALID) {
            mods |= 1u << modIndex_[bit];
        }
    }
    const xkb_layout_index_t group = (state >> 13) & 3;
    xkb_state_update_mask(state_, mods, 0, 0, 0, 0, group);
}

// Releases and NoSymbol never reach the compose state. On COMPOSED, the text and keysym are the
// sequence's result and no keypad flag is added. Example: dead_acute then e, with a compose table
// that defines it, answers none and then "é", whose upper case is 0xC9.
std::optional<TranslatedKey> XkbKeyTranslator::translate(xcb_keycode_t keycode, std::uint16_t state,
                                                         bool press) {
    TranslatedKey key;
    key.modifiers = qtModifiersFromX11State(state);
    if (!state_) {
        key.key = Qt::Key_unknown;
        return key;
    }
    updateState(state);
    key.keysym = xkb_state_key_get_one_sym(state_, keycode);
    if (press && compose_ && key.keysym != XKB_KEY_NoSymbol) {
        xkb_compose_state_feed(compose_, key.keysym);
        switch (xkb_compose_state_get_status(compose_)) {
            case XKB_COMPOSE_COMPOSING:
                return std::nullopt;
            case XKB_COMPOSE_CANCELLED:
                xkb_compose_state_reset(compose_);
                return std::nullopt;
            case XKB_COMPOSE_COMPOSED: {
                char buffer[64] = {};
                const int length = xkb_compose_state_get_utf8(compose_, buffer, sizeof buffer);
                key.text = QString::fromUtf8(buffer, length);
                key.keysym = xkb_compose_state_get_one_sym(compose_);
                xkb_compose_state_reset(compose_);
                key.key = qtKeyForKeysym(key.keysym, key.text);
                return key;
            }
            case XKB_COMPOSE_NOTHING:
                break;
        }
    }
    char buffer[64] = {};
    // Unlike xkb_keysym_to_utf8, this count leaves out the NUL, so nothing is taken off.
    const int length = xkb_state_key_get_utf8(state_, keycode, buffer, sizeof buffer);
    key.text = QString::fromUtf8(buffer, length);
    key.key = qtKeyForKeysym(key.keysym, key.text);
    if (isKeypad(key.keysym)) {
        key.modifiers |= Qt::KeypadModifier;
    }
    return key;
}

}  // namespace lumenvale
