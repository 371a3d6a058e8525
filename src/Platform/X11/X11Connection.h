#pragma once

#include <xcb/xcb.h>

#include <string_view>

namespace lumenvale {

// Qt's own connection to the X server, or null when the application does not run on the xcb platform.
// Our requests share it so that our windows' events reach Qt's native event filters.
xcb_connection_t* qtXcbConnection();

// The root window of the connection's first screen (XCB_WINDOW_NONE without a connection).
xcb_window_t rootWindowOf(xcb_connection_t* connection);

// The atom of `name` (XCB_ATOM_NONE on failure). With `onlyIfExists`, none is made: a name no client has
// interned answers XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name, bool onlyIfExists = false);
// Gives the X input focus to a window of ours now. Qt asks with the time of the last event it saw, and a
// focus another program took later outweighs that; this asks with the current time, which nothing does.
void takeInputFocus(xcb_window_t window);

}  // namespace lumenvale
