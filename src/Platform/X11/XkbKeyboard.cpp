/*
 * Talks to the server's XKB extension over a given connection. The constructor checks the
 * extension, agrees on its version, selects the keymap-change events and records the extension's
 * first event code. The other methods do nothing, or answer false or empty, while isAvailable() is
 * false. isKeymapChange recognises the selected events. keyActions reads every key's raw 8-byte
 * actions, which grabBreakingKeys hands to grabBreakingKeycodes.
 */
#include "Platform/X11/XkbKeyboard.h"

// The header names a field "explicit"; C++ reserves the word.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace lumenvale {
namespace {

// xcb replies are allocated with malloc and belong to the caller, who frees them with free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Used both as the events to affect and as the ones selected, so the selection sets these two
// events and leaves the others as they were.
constexpr std::uint16_t kKeymapEvents =
    XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
constexpr std::uint16_t kKeymapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                       XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_KEY_ACTIONS;

}  // namespace

// Each failed step returns before firstEvent_ is set. Events can be selected only after the server
// accepted the version asked for.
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
    // Requests wait in xcb's buffer; the flush sends the selection now rather than with the next
    // reply.
    xcb_flush(connection_);
    firstEvent_ = extension->first_event;
}

// The flag is in both the change mask and the value, turning it on. The reply's value shows
// whether the server actually granted it.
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

// A SendEvent copy has bit 0x80 set in response_type, so it never equals firstEvent_.
bool XkbKeyboard::isKeymapChange(const xcb_generic_event_t* event) const {
    // Only the server tells of a new map; one sent by another client (SendEvent) is ignored.
    if (!isAvailable() || event->response_type != firstEvent_) {
        return false;
    }
    // Every XKB event carries its own type in the second byte.
    const auto xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
    return xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
}

// Only the actions part is asked for, with every other range zero. A reply without that part gives
// an empty list.
std::vector<XkbKeyActions> XkbKeyboard::keyActions() const {
    std::vector<XkbKeyActions> keys;
    if (!isAvailable()) {
        return keys;
    }
    constexpr std::uint16_t parts = XCB_XKB_MAP_PART_KEY_ACTIONS;
    std::unique_ptr<xcb_xkb_get_map_reply_t, FreeDeleter> reply{
        xcb_xkb_get_map_reply(connection_,
                              xcb_xkb_get_map(connection_, XCB_XKB_ID_USE_CORE_KBD, parts, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                              nullptr)};
    if (!reply || (reply->present & parts) != parts) {
        return keys;
    }
    xcb_xkb_get_map_map_t map;
    xcb_xkb_get_map_map_unpack(xcb_xkb_get_map_map(reply.get()), reply->nTypes, reply->nKeySyms,
                               reply->nKeyActions, reply->totalActions, reply->totalKeyBehaviors,
                               reply->virtualMods, reply->totalKeyExplicit, reply->totalModMapKeys,
                               reply->totalVModMapKeys, reply->present, &map);

    // One count per key from firstKeyAction on, then all the actions in a row.
    const int keyCount = xcb_xkb_get_map_map_acts_rtrn_count_length(reply.get(), &map);
    const std::uint8_t* actionCounts = xcb_xkb_get_map_map_acts_rtrn_count(&map);
    xcb_xkb_action_iterator_t actions = xcb_xkb_get_map_map_acts_rtrn_acts_iterator(reply.get(), &map);
    for (int i = 0; i < keyCount; ++i) {
        if (actionCounts[i] == 0) {
            continue;
        }
        // Key i of the reply is keycode firstKeyAction + i. Keys with no actions were skipped
        // above.
        XkbKeyActions key{static_cast<std::uint8_t>(reply->firstKeyAction + i), {}};
        // Stops when the iterator runs out, even if a count claims more actions. Each action is
        // kept as its 8 raw bytes.
        for (unsigned j = 0; j < actionCounts[i] && actions.rem > 0; ++j) {
            std::array<std::uint8_t, 8> bytes{};
            static_assert(sizeof(xcb_xkb_action_t) == bytes.size());
            std::memcpy(bytes.data(), actions.data, bytes.size());
            key.actions.push_back(bytes);
            xcb_xkb_action_next(&actions);
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

// An unavailable extension or a failed read hands an empty list to grabBreakingKeycodes.
std::vector<std::uint8_t> XkbKeyboard::grabBreakingKeys() const {
    return grabBreakingKeycodes(keyActions());
}

}  // namespace lumenvale
