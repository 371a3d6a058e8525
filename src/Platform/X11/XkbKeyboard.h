#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "Clients/GrabBreakingKeys.h"

namespace lumenvale {

// The XKB side of the core keyboard on a connection: detectable auto-repeat, keyboard map changes (a layout
// switch with setxkbmap arrives as XKB events only, never as a core MappingNotify) and the actions bound to
// the keys. Requests go to the server at once; nothing here is cached.
class XkbKeyboard {
public:
    // Enables the extension on the connection and selects its new-keyboard and map notifications (added to
    // what the connection's other users selected). Without a connection or without XKB nothing works.
    explicit XkbKeyboard(xcb_connection_t* connection);

    bool isAvailable() const { return firstEvent_ != 0; }

    // Asks the server to report a held key as presses without releases, for this connection; answers
    // whether it agreed.
    bool requestDetectableAutoRepeat() const;

    // Whether this event says the keyboard map changed: a new keyboard, or a change of its map.
    bool isKeymapChange(const xcb_generic_event_t* event) const;

    // The actions of every key of the current map that has any; empty when it cannot be read.
    std::vector<XkbKeyActions> keyActions() const;

    // The keys that can take a grab away from its client (grabBreakingKeycodes).
    std::vector<std::uint8_t> grabBreakingKeys() const;

private:
    xcb_connection_t* connection_;
    std::uint8_t firstEvent_ = 0;
};

}  // namespace lumenvale
