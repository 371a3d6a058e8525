#pragma once

// What every picture is taken over: the app's root store with fakes behind every client, the interface
// language and the desktop's light or dark look.

#include <QString>

#include <map>
#include <memory>
#include <string>

#include "App/AppFeature.h"
#include "Clients/Fakes/FakeKeychain.h"
#include "Clients/Fakes/FakeLocalAuth.h"
#include "Runtime/MainExecutor.h"
#include "Runtime/Store.h"
#include "Services/InMemoryUserDefaults.h"

namespace lumenvale::screenshots {

struct Stage {
    // The keyring's items and the settings record come first; then `makeStore` builds the root store.
    Stage();
    ~Stage();

    void makeStore(AppFeature::State state);
    // Runs the event loop until `done` holds or `timeoutMs` passed; answers `done()`.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);
    // Runs the event loop for `ms`, so that timers and animations settle.
    static void settle(int ms);

    std::shared_ptr<MainExecutor> executor;
    std::shared_ptr<FakeKeychain> keychain = FakeKeychain::make();
    std::shared_ptr<FakeLocalAuth> localAuth = FakeLocalAuth::make();
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<const DependencyValues> dependencies;
    std::unique_ptr<Store<AppFeature>> store;
};

}  // namespace lumenvale::screenshots
