#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "Runtime/ObserverToken.h"

namespace lumenvale {

enum class PowerEvent {
    systemDidWake,    // logind PrepareForSleep(false)
    screensDidSleep,  // the session's screen saver blanked the screens
    screensDidWake,   // … and let them come back
};

// Where the sleep manager hears of wake and of the screens going dark. Handlers run on the thread that
// posts (the main thread for the live relay); an observation ends with its token.
class PowerEvents : public std::enable_shared_from_this<PowerEvents> {
public:
    static std::shared_ptr<PowerEvents> make() { return std::shared_ptr<PowerEvents>(new PowerEvents()); }

    ObserverToken observe(PowerEvent event, std::function<void()> handler);
    void post(PowerEvent event);
    std::size_t observerCount() const;

private:
    PowerEvents() = default;

    struct Observer {
        PowerEvent event;
        std::function<void()> handler;
    };
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Observer> observers_;
    std::uint64_t nextId_ = 1;
};

}  // namespace lumenvale
