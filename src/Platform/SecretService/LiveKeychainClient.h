#pragma once

#include <chrono>

#include "Clients/KeychainClient.h"
#include "Platform/SecretService/SecretServiceStore.h"

namespace lumenvale {

// The Keychain client over the Secret Service. The asynchronous operations run on a background thread;
// `existsSync` blocks its caller. Every call gives up after `timeout`, so an unlock never waits forever.
KeychainClient makeLiveKeychainClient(
    std::chrono::milliseconds timeout = SecretServiceStore::kDefaultTimeout);

// Makes makeLiveKeychainClient(), announcing the changes of the credentials on the live notification
// centre, the live value of KeychainClientKey. Called once at start-up.
void registerLiveKeychainClient();

}  // namespace lumenvale
