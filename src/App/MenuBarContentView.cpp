/*
 * Ties the root feature's store to the menu's two renderers and to the windows it presents. The
 * constructor registers observers on the notification center, the localization manager and the
 * store. Each of them ends in `refresh`, which redraws the rows into the tray menu and the menu
 * window, or in a root action. Every state change also reconciles the alert box and the unlock
 * sheet with the state. Commands from either renderer arrive at `perform`, and the tokens in
 * `observers_` keep all callbacks registered until the destructor clears them.
 */
#include "App/MenuBarContentView.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include "App/LockOverlayPresenter.h"
#include "App/MenuWindow.h"
#include "App/RootAlertBox.h"
#include "App/TrayMenu.h"
#include "Clients/InputCaptureClient.h"
#include "Clients/SystemSettingsClient.h"
#include "Features/Lock/LockOverlayWindow.h"
#include "Runtime/NotificationCenter.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/AppNotifications.h"
#include "Services/FileLog.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

MenuBarContentView::MenuBarContentView(Store<AppFeature>& store, Options options)
    : store_(store),
      options_(std::move(options)),
      trayMenu_(std::make_unique<TrayMenu>()),
      window_(std::make_unique<MenuWindow>()) {
    // Both renderers emit the same signal, so one handler serves a click in either.
    connect(trayMenu_.get(), &TrayMenu::commandChosen, this, &MenuBarContentView::perform);
    connect(window_.get(), &MenuWindow::commandChosen, this, &MenuBarContentView::perform);

    NotificationCenter& center = *store_.dependencies()->get<NotificationCenterKey>();
    // Popups go first, before the overlay windows are made: the lock's grabs must not meet a menu's.
    if (options_.lockOverlays) {
        // With overlays, the presenter gets closePopups as its hook; without them, the
        // showLockOverlay notification alone triggers it.
        presenter_ = std::make_unique<LockOverlayPresenter>(store_, *options_.lockOverlays, &closePopups);
    } else {
        observers_.push_back(center.addObserver(notifications::showLockOverlay, &closePopups));
    }
    observers_.push_back(
        center.addObserver(notifications::accessibilityPermissionChanged, [this] { refresh(); }));
    observers_.push_back(center.addObserver(notifications::unlockVerified,
                                            [this] { store_.send(AppFeature::unlockSucceeded{}); }));
    observers_.push_back(LocalizationManager::shared().observe([this] {
        // The refresh is queued to this object's thread rather than run inside the localization
        // callback, so the new texts are read on a later turn of the event loop.
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
    }));
    // The before and after states are not compared, so any state change redraws the rows and
    // reconciles both presented windows.
    observers_.push_back(store_.observe([this](const AppFeature::State&, const AppFeature::State&) {
        refresh();
        syncAlert();
        syncUnlockSheet();
    }));
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only becoming active is reported to the root; other application states send nothing.
        if (state == Qt::ApplicationActive) {
            store_.send(AppFeature::onAppBecameActive{});
        }
    });
    // The locked-for row counts on between state changes.
    lockedClock_.setInterval(1000);
    // The clock runs only while locked, since refresh starts and stops it, and each tick redraws
    // so the duration row advances every second.
    connect(&lockedClock_, &QTimer::timeout, this, &MenuBarContentView::refresh);
    // The rows, alert and sheet are drawn here for the current state, without waiting for a
    // change.
    refresh();
    syncAlert();
    syncUnlockSheet();
}

MenuBarContentView::~MenuBarContentView() {
    // Observers go first, so no callback can reach refresh or the sync methods while the alert and
    // sheet are torn down.
    observers_.clear();
    // The QPointers are null if their window is already gone; otherwise each is dismissed and
    // deleted at once.
    if (alertBox_) {
        alertBox_->dismissQuietly();
        delete alertBox_;
    }
    if (sheet_) {
        sheet_->dismissQuietly();
        delete sheet_;
    }
}

void MenuBarContentView::appear() {
    // onAppear is sent once for the life of the view, however often the content appears.
    if (appeared_) {
        return;
    }
    appeared_ = true;
    store_.send(AppFeature::onAppear{});
}

QMenu* MenuBarContentView::menu() const {
    return trayMenu_->menu();
}

bool MenuBarContentView::hasPermission() const {
    if (store_.state().hasAccessibilityPermission) {
        return true;
    }
    const auto& inputCapture = store_.dependencies()->get<InputCaptureClientKey>();
    // The live check is used only when the root's flag is false. It counts as false when the
    // client has no isTrusted function.
    return inputCapture.isTrusted && inputCapture.isTrusted();
}

std::vector<MenuRow> MenuBarContentView::rows() const {
    const auto now = store_.dependencies()->get<DateKey>()();
    // Settings and Unlock are offered only when their callbacks are set. The time comes from the
    // DateKey dependency rather than the system clock directly.
    return menuBarContentRows({store_.state(), hasPermission(), static_cast<bool>(options_.openSettings),
                               static_cast<bool>(options_.unlockSheetContent), now});
}

void MenuBarContentView::refresh() {
    const std::vector<MenuRow> current = rows();
    trayMenu_->render(current);
    window_->render(current);
    const bool locked = store_.state().isLocked;
    // Starting and stopping only on a change keeps a running timer's phase, since calling start
    // again would restart its one-second interval.
    if (locked && !lockedClock_.isActive()) {
        lockedClock_.start();
    } else if (!locked && lockedClock_.isActive()) {
        lockedClock_.stop();
    }
}

bool MenuBarContentView::isLockingOrLocked() const {
    return store_.state().isLocked || store_.state().isLocking;
}

void MenuBarContentView::perform(MenuCommand command) {
    // A menu can be driven over D-Bus whatever it shows: while the lock is up only its Unlock acts (and
    // Quit says why it does not).
    if (isLockingOrLocked() && command != MenuCommand::unlock && command != MenuCommand::quit) {
        return;
    }
    switch (command) {
        case MenuCommand::openInputCaptureHelp: {
            const auto& settings = store_.dependencies()->get<SystemSettingsClientKey>();
            // The client's function may be empty, and then the command does nothing.
            if (settings.openAccessibilitySettings) {
                settings.openAccessibilitySettings();
            }
            break;
        }
        case MenuCommand::unlock:
            store_.send(AppFeature::unlockRequested{});
            break;
        case MenuCommand::lock:
            store_.send(AppFeature::lockRequested{});
            break;
        case MenuCommand::cancelPendingLock:
            store_.send(AppFeature::cancelPendingLock{});
            break;
        case MenuCommand::openSettings:
            if (options_.openSettings) {
                options_.openSettings();
            }
            break;
        case MenuCommand::quit:
            quit();
            break;
        case MenuCommand::none:
            break;
    }
}

void MenuBarContentView::quit() {
    // Quit passes perform's guard only to arrive here, where a lock in place turns it into a
    // logged warning instead of an exit.
    if (isLockingOrLocked()) {
        fileLog(localized("error.cannot_quit_locked"), FileLogLevel::warning);
        return;
    }
    QCoreApplication::quit();
}

void MenuBarContentView::comeForward() {
    // While locking or locked nothing may come up beside the lock screen.
    if (isLockingOrLocked()) {
        return;
    }
    window_->bringForward();
}

void MenuBarContentView::iconActivated() {
    if (isLockingOrLocked()) {
        return;  // a popup's grab would take the place of the lock's
    }
    QMenu* shown = menu();
    // A menu with a platform menu is shown by the panel itself, so the click brings the menu
    // window forward instead.
    if (shown->platformMenu()) {
        comeForward();  // a panel shows the exported menu by itself
    } else {
        shown->popup(QCursor::pos());
    }
}

void MenuBarContentView::closePopups() {
    // A popup holds the pointer and keyboard grabs of our X connection; closing it releases them, so it
    // must happen before the lock grabs, never after.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) {
            break;
        }
        popup->close();
    }
}

void MenuBarContentView::syncAlert() {
    const auto& alert = store_.state().alert;
    // A box whose alert no longer matches the state is removed. deleteLater is used because this
    // can run inside the box's own answered signal, through the store's observer.
    if (alertBox_ && (!alert || !(alertBox_->alert() == *alert))) {
        alertBox_->dismissQuietly();
        alertBox_->deleteLater();
        alertBox_ = nullptr;
    }
    // Either there is nothing to show, or the same alert is already up.
    if (!alert || alertBox_) {
        return;
    }
    alertBox_ = new RootAlertBox(*alert);
    connect(alertBox_, &RootAlertBox::answered, this, [this](std::optional<AppFeature::AlertAction> action) {
        // An answer goes to the root as presented, and no answer goes as dismiss. For openSettings
        // the settings window is also opened here, after the action is sent.
        store_.send(AppFeature::alert{action ? PresentationAction<AppFeature::AlertAction>::presented(*action)
                                             : PresentationAction<AppFeature::AlertAction>::dismiss()});
        if (action == AppFeature::AlertAction::openSettings && options_.openSettings) {
            options_.openSettings();
        }
    });
    alertBox_->show();
    alertBox_->raise();
    alertBox_->activateWindow();
}

void MenuBarContentView::syncUnlockSheet() {
    const auto& child = store_.state().unlock;
    // A cleared child closes the sheet, deleted later for the same reason as the alert box.
    if (sheet_ && !child) {
        sheet_->dismissQuietly();
        sheet_->deleteLater();
        sheet_ = nullptr;
        return;
    }
    if (!child || sheet_ || !options_.unlockSheetContent) {
        // A child replaced while the sheet is up arrives in the same sheet: its content reads the child
        // from the store.
        return;
    }
    // The factory builds the content from the store, and it is needed as well as a child, so a
    // build without it never shows a sheet.
    sheet_ = new UnlockSheet(options_.unlockSheetContent(store_));
    connect(sheet_, &UnlockSheet::closedByUser, this, [this] {
        // A close by the user reaches the root as a dismiss of the unlock child.
        store_.send(AppFeature::unlock{PresentationAction<UnlockFeature::Action>::dismiss()});
    });
    sheet_->show();
    sheet_->raise();
    activateLockWindow(sheet_);
}

}  // namespace lumenvale
