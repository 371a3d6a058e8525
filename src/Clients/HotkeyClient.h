#pragma once

#include <functional>

namespace lumenvale {

// The global lock hotkey. The live value forwards to CarbonHotkeyManager::shared() (a passive X11 key grab).
struct HotkeyClient {
    // `callback` may be called on any thread; the live value calls it on the main thread.
    std::function<void(std::function<void()> callback)> registerLockHotkey;
    std::function<void()> unregisterAllHotkeys;

    static HotkeyClient testValue();
};

struct HotkeyClientKey {
    using Value = HotkeyClient;
    static Value testValue() { return HotkeyClient::testValue(); }
    static const char* name() { return "hotkeyClient"; }
};

}  // namespace lumenvale
