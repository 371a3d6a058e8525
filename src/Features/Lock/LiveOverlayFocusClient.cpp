/*
 * Registers a live OverlayFocusClient whose closures forward activation, focus restoring and the
 * biometric begin/end pair to the shared LockOverlayManager, and read the application's activity
 * from Qt.
 */
#include "Features/Lock/LiveOverlayFocusClient.h"

#include <QGuiApplication>

#include "Clients/OverlayFocusClient.h"
#include "Features/Lock/LockOverlayManager.h"
#include "Runtime/DependencyValues.h"

namespace lumenvale {

void registerLiveOverlayFocusClient() {
    // Each closure resolves LockOverlayManager::shared() when it is called, not when the live
    // value is built.
    DependencyValues::registerLiveValue<OverlayFocusClientKey>([] {
        OverlayFocusClient client;
        client.activateApplication = [] {
            LockOverlayManager::shared().activateApplication();
        };
        client.isApplicationActive = [] {
            // Only Qt::ApplicationActive counts; inactive, hidden and suspended states all read as
            // not active.
            return QGuiApplication::applicationState() == Qt::ApplicationActive;
        };
        client.restoreFocus = [] {
            LockOverlayManager::shared().restoreFocus();
        };
        client.beginBiometricAuth = [] {
            // The manager's return value is passed back unchanged; endBiometricAuth below takes an
            // int64 token.
            return LockOverlayManager::shared().beginBiometricAuth();
        };
        client.endBiometricAuth = [](std::int64_t token) {
            LockOverlayManager::shared().endBiometricAuth(token);
        };
        return client;
    });
}

}  // namespace lumenvale
