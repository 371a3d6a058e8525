/*
 * Keeps the single registered hotkey callback so a test can fire it, and counts registrations and
 * unregistrations.
 */
#include "Clients/Fakes/FakeHotkey.h"

namespace lumenvale {

HotkeyClient FakeHotkey::client() {
    auto self = shared_from_this();
    return HotkeyClient{
        [self](std::function<void()> callback) {
            ++self->registrations;
            // A new registration replaces any earlier callback, and there is no error for a
            // duplicate registration.
            self->callback_ = std::move(callback);
        },
        [self] {
            ++self->unregistrations;
            self->callback_ = nullptr;
        },
    };
}

bool FakeHotkey::fire() const {
    if (!callback_) {
        return false;
    }
    auto callback = callback_;  // the callback may unregister itself
    callback();
    return true;
}

}  // namespace lumenvale
