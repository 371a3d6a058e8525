#include "Platform/Power/PowerEventRelay.h"

#include <QCoreApplication>

#include "Platform/DBus/LogindClient.h"
#include "Platform/DBus/ScreenSaverWatcher.h"

namespace lumenvale {

std::shared_ptr<PowerEvents> PowerEventRelay::sharedEvents() {
    static const auto events = [] {
        auto made = PowerEvents::make();
        // Kept for the life of the process, like the clients it listens to.
        auto* relay = new PowerEventRelay(made, LogindClient::shared(), ScreenSaverWatcher::shared());
        if (auto* app = QCoreApplication::instance(); app && relay->thread() != app->thread()) {
            relay->moveToThread(app->thread());
        }
        return made;
    }();
    return events;
}

PowerEventRelay::PowerEventRelay(std::shared_ptr<PowerEvents> events, LogindClient& logind,
                                 ScreenSaverWatcher& screenSaver, QObject* parent)
    : QObject(parent), events_(std::move(events)) {
    connect(&logind, &LogindClient::prepareForSleep, this, [this](bool start) {
        if (!start) {
            events_->post(PowerEvent::systemDidWake);
        }
    });
    // The watcher's signal is only a hint; the state is asked for on the relay's own thread.
    connect(&screenSaver, &ScreenSaverWatcher::activeChanged, this, [this, &screenSaver] {
        readBacks_.post([events = events_, &screenSaver] {
            if (auto active = screenSaver.isActive()) {
                events->post(active.value() ? PowerEvent::screensDidSleep : PowerEvent::screensDidWake);
            }
        });
    });
}

}  // namespace lumenvale
