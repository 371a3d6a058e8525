#pragma once

#include <xcb/xcb.h>

namespace lumenvale {

// Qt's own connection to the X server, or null when the application does not run on the xcb platform.
// Our requests share it so that our windows' events reach Qt's native event filters.
xcb_connection_t* qtXcbConnection();

// The root window of the connection's first screen (XCB_WINDOW_NONE without a connection).
xcb_window_t rootWindowOf(xcb_connection_t* connection);

// Gives the X input focus to a window of ours now. Qt asks with the time of the last event it saw, and a
// focus another program took later outweighs that; this asks with the current time, which nothing does.
void takeInputFocus(xcb_window_t window);

}  // namespace lumenvale
