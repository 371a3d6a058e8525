#pragma once

#include <QObject>

#include <memory>

#include "Platform/Power/PowerEvents.h"

namespace lumenvale {

// Turns the system's signals into PowerEvents on the main thread: logind's PrepareForSleep(false) into
// systemDidWake, the session screen saver's ActiveChanged into screensDidSleep / screensDidWake.
class PowerEventRelay : public QObject {
    Q_OBJECT
public:
    // The relay of the running app: created on first use, living on the application's thread, kept.
    static std::shared_ptr<PowerEvents> sharedEvents();

    explicit PowerEventRelay(std::shared_ptr<PowerEvents> events, QObject* parent = nullptr);

private:
    std::shared_ptr<PowerEvents> events_;
};

}  // namespace lumenvale
