/*
 * Keeps the tray symbol current. The view recomputes it from `hasPermission_` and the lock flag
 * when the store changes either field and whenever the refresher signals, then emits `iconChanged`
 * for the tray to pick up. The refresher turns three notifications into queued `refreshed` signals
 * and counts them in `refreshId_`.
 */
#include "App/MenuBarIconView.h"

#include "App/SymbolIcons.h"
#include "Runtime/NotificationCenter.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/AppNotifications.h"

namespace lumenvale {

MenuBarIconRefresher::MenuBarIconRefresher(NotificationCenter& center) {
    for (const char* name : {notifications::showLockOverlay, notifications::hideLockOverlay,
                             notifications::accessibilityPermissionChanged}) {
        observers_.push_back(center.addObserver(name, [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The count rises before the signal, so a slot reading refreshId() sees this
                    // refresh included.
                    ++refreshId_;
                    emit refreshed();
                },
                Qt::QueuedConnection);
        }));
    }
}

MenuBarIconView::MenuBarIconView(Store<AppFeature>& store, std::function<bool()> hasPermission)
    : store_(store),
      hasPermission_(std::move(hasPermission)),
      refresher_(*store.dependencies()->get<NotificationCenterKey>()) {
    connect(&refresher_, &MenuBarIconRefresher::refreshed, this, &MenuBarIconView::redraw);
    stateObserver_ = store_.observe([this](const AppFeature::State& before, const AppFeature::State& after) {
        // Only the two fields that decide the symbol cause a redraw; other state changes leave the
        // icon as it is.
        if (before.isLocked != after.isLocked ||
            before.hasAccessibilityPermission != after.hasAccessibilityPermission) {
            redraw();
        }
    });
    // The first symbol is set here without emitting iconChanged, since nothing can be connected
    // yet.
    symbol_ = menuBarSymbol(hasPermission_(), store_.state().isLocked);
}

QIcon MenuBarIconView::icon() const {
    return trayIcon(symbol_);
}

void MenuBarIconView::redraw() {
    symbol_ = menuBarSymbol(hasPermission_(), store_.state().isLocked);
    emit iconChanged();
}

}  // namespace lumenvale
