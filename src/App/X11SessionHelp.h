#pragma once

#include <QMessageBox>

namespace lumenvale {

// Why Lumenvale needs an X11 session and how to start one, in the user's language: the answer to every
// way of asking to lock, or to enable input capture, where input cannot be captured (Wayland). The
// program's own window, so that it needs no browser.
class X11SessionHelp final : public QMessageBox {
    Q_OBJECT
public:
    X11SessionHelp();

    // Shows the one help window of the process, or brings it forward when it is up already.
    static void present();
};

}  // namespace lumenvale
