#pragma once

#include <xcb/xcb.h>

#include <QString>
#include <Qt>

#include <cstdint>
#include <memory>
#include <optional>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

namespace lumenvale {

// A key as a Qt widget receives it.
struct TranslatedKey {
    int key = 0;  // Qt::Key
    Qt::KeyboardModifiers modifiers;
    QString text;
    std::uint32_t keysym = 0;
};

// Turns the core key events of a connection into Qt keys and text in the current layout, dead keys and
// compose sequences included, as Qt itself would for a window of its own. The keyboard's map is read from
// the server; call reload() when it changes.
class XkbKeyTranslator {
public:
    explicit XkbKeyTranslator(xcb_connection_t* connection);
    ~XkbKeyTranslator();
    XkbKeyTranslator(const XkbKeyTranslator&) = delete;
    XkbKeyTranslator& operator=(const XkbKeyTranslator&) = delete;

    bool isValid() const { return state_ != nullptr; }
    void reload();
    // Reads the map over another connection from now on (the one it had is gone), and reads it again.
    void rebind(xcb_connection_t* connection);

    // `state` is the event's core state: the modifier bits and the XKB group. None while a compose
    // sequence is under way or was cancelled: that press reaches nobody, as with Qt's own input.
    std::optional<TranslatedKey> translate(xcb_keycode_t keycode, std::uint16_t state, bool press);

private:
    void updateState(std::uint16_t state);

    xcb_connection_t* connection_ = nullptr;
    std::int32_t device_ = -1;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    xkb_compose_table* composeTable_ = nullptr;
    xkb_compose_state* compose_ = nullptr;
    std::uint32_t modIndex_[8] = {};  // xkb index of each core modifier bit
};

// The Qt key of a keysym: the named keys by table, the others by the character they type.
int qtKeyForKeysym(std::uint32_t keysym, const QString& text);

// The modifiers of an X event's core state: Shift, Control, Mod1 = Alt, Mod4 = Super (Qt's Meta).
Qt::KeyboardModifiers qtModifiersFromX11State(std::uint16_t state);

}  // namespace lumenvale
