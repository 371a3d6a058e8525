#include "Platform/Power/PowerEventRelay.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include "Platform/DBus/LogindClient.h"
#include "Platform/Power/SessionScreenSaver.h"

namespace lumenvale {

std::shared_ptr<PowerEvents> PowerEventRelay::sharedEvents() {
    static const auto events = [] {
        auto made = PowerEvents::make();
        // Kept for the life of the process, like the logind client it listens to.
        auto* relay = new PowerEventRelay(made);
        if (auto* app = QCoreApplication::instance(); app && relay->thread() != app->thread()) {
            relay->moveToThread(app->thread());
        }
        return made;
    }();
    return events;
}

PowerEventRelay::PowerEventRelay(std::shared_ptr<PowerEvents> events, QObject* parent)
    : QObject(parent), events_(std::move(events)) {
    connect(&LogindClient::shared(), &LogindClient::prepareForSleep, this, [this](bool start) {
        if (!start) {
            events_->post(PowerEvent::systemDidWake);
        }
    });
    auto* screenSaver = new SessionScreenSaver(QDBusConnection::sessionBus(), this);
    connect(screenSaver, &SessionScreenSaver::activeChanged, this, [this](bool active) {
        events_->post(active ? PowerEvent::screensDidSleep : PowerEvent::screensDidWake);
    });
}

}  // namespace lumenvale
