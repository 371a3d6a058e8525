#pragma once

#include <functional>
#include <memory>

#include "Clients/HotkeyClient.h"

namespace lumenvale {

// The global lock hotkey without a display: keeps the registered callback so a test can press the hotkey.
class FakeHotkey : public std::enable_shared_from_this<FakeHotkey> {
public:
    static std::shared_ptr<FakeHotkey> make() { return std::make_shared<FakeHotkey>(); }

    HotkeyClient client();

    // Presses the hotkey: calls the registered callback, if any. Returns whether there was one.
    bool fire() const;

    bool isRegistered() const { return static_cast<bool>(callback_); }

    int registrations = 0;
    int unregistrations = 0;

private:
    std::function<void()> callback_;
};

}  // namespace lumenvale
