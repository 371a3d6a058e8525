#include "Platform/X11/XkbKeyboard.h"

// The header names a field "explicit"; C++ reserves the word.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace lumenvale {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

constexpr std::uint16_t kKeymapEvents =
    XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
constexpr std::uint16_t kKeymapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                       XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_KEY_ACTIONS;

}  // namespace

XkbKeyboard::XkbKeyboard(xcb_connection_t* connection) : connection_(connection) {
    if (!connection_) {
        return;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_xkb_id);
    if (!extension || !extension->present) {
        return;
    }
    std::unique_ptr<xcb_xkb_use_extension_reply_t, FreeDeleter> use{xcb_xkb_use_extension_reply(
        connection_, xcb_xkb_use_extension(connection_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
        nullptr)};
    if (!use || !use->supported) {
        return;
    }
    // Only our two event types and our map parts are touched; what else the connection selected stays.
    xcb_xkb_select_events(connection_, XCB_XKB_ID_USE_CORE_KBD, kKeymapEvents, 0, kKeymapEvents, kKeymapParts,
                          kKeymapParts, nullptr);
    xcb_flush(connection_);
    firstEvent_ = extension->first_event;
}

bool XkbKeyboard::requestDetectableAutoRepeat() const {
    if (!isAvailable()) {
        return false;
    }
    constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    std::unique_ptr<xcb_xkb_per_client_flags_reply_t, FreeDeleter> reply{xcb_xkb_per_client_flags_reply(
        connection_, xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
        nullptr)};
    return reply && (reply->value & flag) != 0;
}

bool XkbKeyboard::isKeymapChange(const xcb_generic_event_t* event) const {
    if (!isAvailable() || (event->response_type & 0x7f) != firstEvent_) {
        return false;
    }
    // Every XKB event carries its own type in the second byte.
    const auto xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
    return xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
}

}  // namespace lumenvale
