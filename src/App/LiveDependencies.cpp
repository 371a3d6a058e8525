/*
 * Binds each dependency key to the factory that builds its live value on this desktop, and calls
 * the register functions of the platform clients. The runtime's own values come first, then the
 * user defaults, paths, log, file-panel, settings, keyboard and video clients, then the keychain,
 * fingerprint, autostart, screen, input and overlay-focus clients. Only factories are handed over
 * here, and nothing is built in this function itself.
 */
#include "App/LiveDependencies.h"

#include "App/LiveFilePanelClient.h"
#include "App/LiveSystemSettingsClient.h"
#include "App/OwnerPasswordPrompt.h"
#include "Clients/AppPaths.h"
#include "Clients/FilePanelClient.h"
#include "Clients/KeyboardLayoutClient.h"
#include "Clients/LogFileClient.h"
#include "Clients/SystemSettingsClient.h"
#include "Clients/VideoReverserClient.h"
#include "Features/Lock/LiveOverlayFocusClient.h"
#include "Features/Settings/MissingReaderNote.h"
#include "Platform/Autostart/LiveLaunchAtLoginClient.h"
#include "Platform/Fingerprint/LiveLocalAuthClient.h"
#include "Platform/Keyboard/LiveKeyboardLayoutClient.h"
#include "Platform/LiveRuntime.h"
#include "Platform/Power/LiveScreenClient.h"
#include "Platform/SecretService/LiveKeychainClient.h"
#include "Platform/X11/LiveInputClients.h"
#include "Services/JsonFileUserDefaults.h"
#include "Services/UserDefaults.h"

namespace lumenvale {

void registerLiveDependencies(const std::shared_ptr<MainExecutor>& executor) {
    // The runtime's values come first, so that they are registered before any other live value.
    registerLiveRuntimeDependencies(executor);
    DependencyValues::registerLiveValue<UserDefaultsKey>(makeLiveUserDefaults);
    DependencyValues::registerLiveValue<AppPathsKey>(AppPaths::fromEnvironment);
    DependencyValues::registerLiveValue<LogFileClientKey>(LogFileClient::liveValue);
    DependencyValues::registerLiveValue<FilePanelClientKey>(makeLiveFilePanelClient);
    DependencyValues::registerLiveValue<SystemSettingsClientKey>(makeLiveSystemSettingsClient);
    DependencyValues::registerLiveValue<KeyboardLayoutClientKey>(makeLiveKeyboardLayoutClient);
    DependencyValues::registerLiveValue<MissingReaderNoteKey>([] { return std::make_shared<OnceNote>(); });
    DependencyValues::registerLiveValue<VideoReverserClientKey>(
        [] { return VideoReverserClient::liveValue(AppPaths::fromEnvironment().videoCacheFolder()); });
    registerLiveKeychainClient();
    // The fingerprint client gets the owner-password prompt to show when it needs one.
    registerLiveLocalAuthClient(showOwnerPrompt);
    registerLiveLaunchAtLoginClient();
    registerLiveScreenClient();
    registerLiveInputClients();
    registerLiveOverlayFocusClient();
}

}  // namespace lumenvale
