/*
 * Shows the tray icon once a tray host exists. `start` creates it at once if a host is there;
 * otherwise it logs and waits, and the watcher's `hostAppeared` creates it later. The icon follows
 * `MenuBarIconView` through `iconChanged`, its context menu is the menu passed in, and only a
 * plain click is passed on as `activated`.
 */
#include "App/MenuBarExtra.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "App/MenuBarIconView.h"
#include "Services/FileLog.h"

namespace lumenvale {

MenuBarExtra::MenuBarExtra(MenuBarIconView& icon, QMenu* menu) : icon_(icon), menu_(menu) {
    connect(&host_, &TrayHostWatcher::hostAppeared, this, &MenuBarExtra::createTrayIcon);
}

MenuBarExtra::~MenuBarExtra() = default;

void MenuBarExtra::start() {
    if (host_.isHostAvailable()) {
        createTrayIcon();
        return;
    }
    fileLog("No system tray is available; Lumenvale runs without its tray icon", FileLogLevel::warning);
    host_.waitForHost();
}

void MenuBarExtra::createTrayIcon() {
    // hostAppeared may come more than once, but only the first one creates the icon.
    if (tray_) {
        return;
    }
    tray_ = std::make_unique<QSystemTrayIcon>(icon_.icon());
    tray_->setToolTip(QStringLiteral("Lumenvale"));
    tray_->setContextMenu(menu_);
    // The context of this connection is tray_, so it ends with the icon.
    connect(&icon_, &MenuBarIconView::iconChanged, tray_.get(), [this] { tray_->setIcon(icon_.icon()); });
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a Trigger is passed on; context-menu requests and other reasons are left to Qt.
        if (reason == QSystemTrayIcon::Trigger) {
            emit activated();
        }
    });
    tray_->show();
    fileLog("Tray icon shown", FileLogLevel::info);
}

}  // namespace lumenvale
