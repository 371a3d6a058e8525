#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "Platform/Tray/TrayHostWatcher.h"

class QMenu;
class QSystemTrayIcon;

namespace lumenvale {

class MenuBarIconView;

// The app's item in the tray: the icon of MenuBarIconView with the menu. Without a tray the app runs on
// (the lock hotkey works without one); the log says so once, and the item appears when a tray does.
// Until then Qt's tray code is not touched, since Qt settles on the kind of tray when it is first used.
class MenuBarExtra final : public QObject {
    Q_OBJECT
public:
    MenuBarExtra(MenuBarIconView& icon, QMenu* menu);
    ~MenuBarExtra() override;

    void start();
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }

signals:
    // The icon was clicked and the menu is not one a panel shows by itself.
    void activated();

private:
    void createTrayIcon();

    MenuBarIconView& icon_;
    QPointer<QMenu> menu_;
    TrayHostWatcher host_;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace lumenvale
