#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "App/AppFeature.h"
#include "App/MenuBarContentModel.h"
#include "App/RootAlertBox.h"
#include "App/UnlockSheet.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QMenu;

namespace lumenvale {

class LockOverlayPresenter;
class LockOverlayPresenting;
class MenuWindow;
class TrayMenu;

// The menu's content: draws the rows of the root state into the tray's menu (and the window of the menu's
// actions), turns its items and the app's notifications into root actions or calls on the lock screen,
// shows the root's alert and presents its `unlock` child as the unlock sheet. It never changes the root
// state itself. Main thread only.
class MenuBarContentView final : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The overlay windows; none in a build without the lock screen.
        LockOverlayPresenting* lockOverlays = nullptr;
        // The unlock sheet's content; without it the menu offers no Unlock item.
        UnlockSheetContentFactory unlockSheetContent;
        // Opens the settings window; without it the menu offers no Settings item.
        std::function<void()> openSettings;
    };

    MenuBarContentView(Store<AppFeature>& store, Options options);
    ~MenuBarContentView() override;
    MenuBarContentView(const MenuBarContentView&) = delete;
    MenuBarContentView& operator=(const MenuBarContentView&) = delete;

    // The content appears: sends `onAppear`, once for the life of the view, which starts the root's
    // start-up sequence. Opening the menu sends nothing.
    void appear();

    QMenu* menu() const;
    MenuWindow* menuWindow() const { return window_.get(); }
    RootAlertBox* alertBox() const { return alertBox_; }
    UnlockSheet* unlockSheet() const { return sheet_; }

    // The input-capture permission as the menu counts it: the root's flag, or the live check, which
    // notices a permission before the root does.
    bool hasPermission() const;
    std::vector<MenuRow> rows() const;

    void perform(MenuCommand command);
    // Whether a lock is being set up or holds the screen: then nothing of ours but the lock's own
    // surfaces may show or take input.
    bool isLockingOrLocked() const;
    // Another start of the app asked this one to come forward: the window of the menu's actions.
    void comeForward();
    // The tray icon was clicked.
    void iconActivated();
    // Closes every popup (menus, combo boxes) so that its input grab is gone before the lock takes its own.
    static void closePopups();

private:
    void refresh();
    void syncAlert();
    void syncUnlockSheet();
    void quit();

    Store<AppFeature>& store_;
    Options options_;
    std::unique_ptr<TrayMenu> trayMenu_;
    std::unique_ptr<MenuWindow> window_;
    std::unique_ptr<LockOverlayPresenter> presenter_;
    QPointer<RootAlertBox> alertBox_;
    QPointer<UnlockSheet> sheet_;
    QTimer lockedClock_;
    bool appeared_ = false;
    std::vector<ObserverToken> observers_;
};

}  // namespace lumenvale
