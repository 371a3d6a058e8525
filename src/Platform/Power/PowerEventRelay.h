#pragma once

#include <QObject>

#include <memory>

#include "Platform/Power/PowerEvents.h"
#include "Platform/Power/SerialQueue.h"

namespace lumenvale {

class LogindClient;
class ScreenSaverWatcher;

// Turns the system's signals into PowerEvents: logind's PrepareForSleep(false) into systemDidWake (on the
// main thread), and a change of the desktop screen saver, read back off the main thread and in order,
// into screensDidSleep or screensDidWake.
class PowerEventRelay : public QObject {
    Q_OBJECT
public:
    // The relay of the running app, over the shared logind client and screen-saver watcher: created on
    // first use, living on the application's thread, kept.
    static std::shared_ptr<PowerEvents> sharedEvents();

    PowerEventRelay(std::shared_ptr<PowerEvents> events, LogindClient& logind,
                    ScreenSaverWatcher& screenSaver, QObject* parent = nullptr);

private:
    std::shared_ptr<PowerEvents> events_;
    SerialQueue readBacks_{"com.emberlane.lumenvale.screensaver"};
};

}  // namespace lumenvale
