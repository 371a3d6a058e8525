#include "Platform/Power/LiveScreenClient.h"

#include "Platform/Power/ScreenManager.h"
#include "Runtime/DependencyValues.h"

namespace lumenvale {

// The operations hand the manager to the manager's own coroutines as an argument: a coroutine lambda's
// captures would live in the record, not in the coroutine.
ScreenClient makeLiveScreenClient(std::shared_ptr<ScreenManager> manager) {
    ScreenClient client;
    client.preventSleep = [manager] {
        return manager->preventSleep(SleepPreventionDuration::indefinitely);
    };
    client.preventSleepWithDuration = [manager](SleepPreventionDuration duration) {
        return manager->preventSleep(duration);
    };
    client.allowSleep = [manager] {
        return manager->allowSleep();
    };
    client.isSleepPreventionActive = [] {
        return sleepPreventionActive();
    };
    client.getBrightness = [manager] {
        return manager->getBrightness();
    };
    client.setBrightness = [manager](float value) {
        return manager->setBrightness(value);
    };
    client.isBrightnessControlAvailable = [manager] {
        return manager->isBrightnessControlAvailable();
    };
    return client;
}

void registerLiveScreenClient() {
    DependencyValues::registerLiveValue<ScreenClientKey>(
        [] { return makeLiveScreenClient(ScreenManager::shared()); });
}

}  // namespace lumenvale
