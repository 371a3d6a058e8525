#pragma once

#include <QIcon>
#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

#include "App/AppFeature.h"
#include "App/MenuBarIconModel.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

namespace lumenvale {

class NotificationCenter;

// Asks the icon to be drawn again whenever the lock overlay is shown or hidden or the permission
// changes. Each notification is handed to a later turn of the event loop, so the icon reads the state the
// poster leaves (for the hide: after the root has cleared the lock).
class MenuBarIconRefresher final : public QObject {
    Q_OBJECT
public:
    explicit MenuBarIconRefresher(NotificationCenter& center);

    std::uint64_t refreshId() const { return refreshId_; }

signals:
    void refreshed();

private:
    std::uint64_t refreshId_ = 0;
    std::vector<ObserverToken> observers_;
};

// The tray icon's symbol for the root state: redrawn when the lock or the permission changes and on
// every refresh.
class MenuBarIconView final : public QObject {
    Q_OBJECT
public:
    // `hasPermission` counts the permission as the menu does.
    MenuBarIconView(Store<AppFeature>& store, std::function<bool()> hasPermission);

    MenuBarSymbol symbol() const { return symbol_; }
    QIcon icon() const;
    const MenuBarIconRefresher& refresher() const { return refresher_; }

signals:
    void iconChanged();

private:
    void redraw();

    Store<AppFeature>& store_;
    std::function<bool()> hasPermission_;
    MenuBarIconRefresher refresher_;
    ObserverToken stateObserver_;
    MenuBarSymbol symbol_ = MenuBarSymbol::lockOpen;
};

}  // namespace lumenvale
