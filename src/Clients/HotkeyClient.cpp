/*
 * Supplies the test value of HotkeyClient: both operations only report a runtime issue naming
 * themselves, so the callback is dropped and never called.
 */
#include "Clients/HotkeyClient.h"

#include "Runtime/RuntimeIssue.h"

namespace lumenvale {

HotkeyClient HotkeyClient::testValue() {
    return HotkeyClient{
        [](std::function<void()>) { reportRuntimeIssue("Unimplemented: 'HotkeyClient.registerLockHotkey'"); },
        [] { reportRuntimeIssue("Unimplemented: 'HotkeyClient.unregisterAllHotkeys'"); },
    };
}

}  // namespace lumenvale
