/*
 * Exercises the menu-bar content view and its icon view against a root store of fakes. Each test
 * builds a MenuViewFixture or RootStoreFixture with a state adjuster. It then drives the view
 * through menu actions, alert-box buttons, keys, notifications or a real event loop. Finally it
 * checks the actions the store recorded in reduced, the resulting state and the widgets the view
 * exposes. The alert box, unlock sheet and menu window are fetched again after each step, because
 * the view replaces or drops them as the state changes. Where handling is queued, QTest::qWait or
 * processEvents lets it run before the checks.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/MenuBarContentView.h"
#include "App/MenuBarIconView.h"
#include "App/MenuBarTestSupport.h"
#include "App/MenuWindow.h"
#include "App/RootAlertBox.h"
#include "App/UnlockSheet.h"
#include "Clients/EventTapClient.h"
#include "Services/AppNotifications.h"
#include "Services/LocalizationManager.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using testing::actionNamed;
using testing::itemsOf;
using testing::locked;
using testing::ready;
using testing::RootStoreFixture;
using ViewFixture = testing::MenuViewFixture;

// A lock being set up, and one that holds the screen.
const std::pair<const char*, void (*)(AppFeature::State&)> kLockStates[] = {{"locking", testing::locking},
                                                                            {"locked", locked}};

// appear() is called twice and the menu is popped up and hidden twice, yet exactly one onAppear
// must reach the store: only the first appear sends it, and opening the menu sends nothing.
TEST(MenuBarContentView, OnAppearIsSentOnceAndOpeningTheMenuSendsNothing) {
    ViewFixture f(ready);
    EXPECT_EQ(f.root.count<AppFeature::onAppear>(), 0) << "making the view sends nothing";
    f.view->appear();
    f.view->appear();
    for (int i = 0; i < 2; ++i) {
        f.view->menu()->popup(QPoint(10, 10));
        // The short wait lets the popup's show events run, so anything the view did on opening
        // would already have reached the store.
        QTest::qWait(20);
        f.view->menu()->hide();
    }
    EXPECT_EQ(f.root.count<AppFeature::onAppear>(), 1);
}

TEST(MenuBarContentView, TheMenuFollowsTheStateAndKeepsItsItemsWhileTheSameRowsChange) {
    ViewFixture f([](AppFeature::State& s) {
        ready(s);
        s.isGeneratingReversedVideo = true;
    });
    QMenu* menu = f.view->menu();
    // The bar has fifteen cells, and with no progress reported every cell is the same empty
    // character; that string is also the progress item's text.
    const std::string emptyBar = QString(15, QChar(0x2500)).toStdString();
    // The row order while the video is prepared: the lock row, the bar, its caption, then Settings
    // and Quit between separators.
    EXPECT_EQ(itemsOf(menu), (std::vector<std::string>{"Lock When Ready", emptyBar, "Preparing video…", "---",
                                                       "Settings…", "---", "Quit Lumenvale"}));
    QAction* progress = actionNamed(menu, "preparingVideoProgress");
    EXPECT_EQ(progress->text(), QString(15, QChar(0x2500)));
    EXPECT_FALSE(progress->isEnabled());
    EXPECT_EQ(actionNamed(menu, "lockWhenReady")->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Alt+Meta+L")));

    // Progress 0.6 of fifteen cells fills 9 with the heavier character and leaves 6 empty. The
    // item must stay the same QAction, so a menu left open keeps showing it.
    f.root.store->send(AppFeature::reversedVideoGenerationProgress{0.6});
    EXPECT_EQ(actionNamed(menu, "preparingVideoProgress"), progress) << "updated in place";
    EXPECT_EQ(progress->text(), QString(9, QChar(0x2501)) + QString(6, QChar(0x2500)));

    // Triggering the lock row while a video is being prepared sends lockRequested, and the root
    // keeps it pending. Rows 0 and 2 then become the waiting text and Cancel Lock.
    actionNamed(menu, "lockWhenReady")->trigger();
    EXPECT_EQ(f.root.count<AppFeature::lockRequested>(), 1);
    EXPECT_TRUE(f.root.store->state().pendingLockAfterGeneration);
    EXPECT_EQ(itemsOf(menu)[0], "Locking when the video is ready…");
    EXPECT_EQ(itemsOf(menu)[2], "Cancel Lock");

    actionNamed(menu, "cancelPendingLock")->trigger();
    EXPECT_EQ(f.root.count<AppFeature::cancelPendingLock>(), 1);
    // Cancelling sends cancelPendingLock and puts the first row back.
    EXPECT_EQ(itemsOf(menu)[0], "Lock When Ready");
}

TEST(MenuBarContentView, ItemsSendTheirActions) {
    {
        // Each block builds its own fixture, so the counts start at zero for each state.
        ViewFixture f(ready);
        actionNamed(f.view->menu(), "settings")->trigger();
        // Settings goes to the options.openSettings callback the fixture counts, not to the store.
        EXPECT_EQ(f.settingsOpened, 1);
        actionNamed(f.view->menu(), "lock")->trigger();
        EXPECT_EQ(f.root.count<AppFeature::lockRequested>(), 1);
    }
    {
        ViewFixture f(locked);
        actionNamed(f.view->menu(), "unlock")->trigger();
        EXPECT_EQ(f.root.count<AppFeature::unlockRequested>(), 1);
    }
    {
        // The permission is missing both in the state and in the fake input capture. The Lock row
        // stays enabled but leads to the system settings, as does the permission row: two opens
        // and no lockRequested.
        ViewFixture f(
            [](AppFeature::State& s) {
                ready(s);
                s.hasAccessibilityPermission = false;
            },
            [](testing::AppFeatureFakes& fakes) { fakes.inputCapture->trusted = false; });
        QAction* lock = actionNamed(f.view->menu(), "lock");
        EXPECT_TRUE(lock->isEnabled()) << "without permission Lock leads to the help";
        lock->trigger();
        actionNamed(f.view->menu(), "permission")->trigger();
        EXPECT_EQ(f.root.fakes.systemSettings->opens, 2);
        EXPECT_EQ(f.root.count<AppFeature::lockRequested>(), 0);
    }
}

TEST(MenuBarContentView, QuitEndsTheAppOnlyWhileUnlocked) {
    struct Case {
        const char* name;
        std::function<void(AppFeature::State&)> state;
        bool quits;
    };
    const Case cases[] = {{"unlocked", ready, true}, {"locked", locked, false}};
    // Each case runs a real event loop. The quit item is triggered from inside it, and a 500 ms
    // timer ends the loop with 42 if quitting did not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture logs;
        ViewFixture f(c.state);
        QTimer::singleShot(0, [&] { actionNamed(f.view->menu(), "quit")->trigger(); });
        QTimer::singleShot(500, [] { QCoreApplication::exit(42); });
        const int code = QApplication::exec();
        // A return of 0 means the quit item ended the loop before the fallback timer; 42 means the
        // quit was refused.
        EXPECT_EQ(code == 0, c.quits);
        const bool warned = logs.contains(FileLogLevel::warning, "Cannot quit while the screen is locked");
        EXPECT_EQ(warned, !c.quits) << logs;
        // An allowed quit logs nothing; a refused one logs exactly the one warning.
        EXPECT_EQ(logs.lines().size(), c.quits ? 0u : 1u) << logs;
    }
}

// OK carries the cancel role, which Escape answers in the Escape test; Open Help has no role and
// sends openSystemSettings.
AlertState<AppFeature::AlertAction> twoButtonAlert() {
    return {"lockFailed",
            "Lock failed",
            {{"OK", ButtonRole::cancel, AppFeature::AlertAction::dismissError},
             {"Open Help", ButtonRole::none, AppFeature::AlertAction::openSystemSettings}},
            "Input capture failed"};
}

// Matches the button text exactly. When no button matches, it records a non-fatal failure and
// returns nullptr.
QAbstractButton* buttonLabelled(QMessageBox* box, const char* label) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QLatin1String(label)) {
            return button;
        }
    }
    ADD_FAILURE() << "no button " << label;
    return nullptr;
}

TEST(MenuBarContentView, TheRootsAlertIsShownAndItsButtonsSendTheirActionsOnce) {
    ViewFixture f([](AppFeature::State& s) {
        ready(s);
        s.alert = twoButtonAlert();
    });
    RootAlertBox* box = f.view->alertBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), "Lock failed");
    EXPECT_EQ(box->informativeText(), "Input capture failed");
    buttonLabelled(box, "Open Help")->click();
    // The wait lets any queued work from the click run before the store is inspected.
    QTest::qWait(10);
    // The click's own action comes first, wrapped as presented(openSystemSettings). The root then
    // reduces openSystemSettings itself, so each appears exactly once.
    ASSERT_GE(f.root.reduced.size(), 2u);
    EXPECT_EQ(f.root.reduced[0],
              AppFeature::Action(AppFeature::alert{PresentationAction<AppFeature::AlertAction>::presented(
                  AppFeature::AlertAction::openSystemSettings)}));
    EXPECT_EQ(f.root.count<AppFeature::alert>(), 1);
    EXPECT_EQ(f.root.count<AppFeature::openSystemSettings>(), 1);
    // Answering clears the state's alert, and the view drops its box along with it.
    EXPECT_FALSE(f.root.store->state().alert);
    EXPECT_EQ(f.view->alertBox(), nullptr);
}

// Fault mended: the refusal for want of an unlock method offered no way to the settings window, which says
// what is missing (the first PIN, or a keyring service).
TEST(MenuBarContentView, OpenSettingsOfAnAlertOpensTheSettingsWindow) {
    ViewFixture f([](AppFeature::State& s) {
        ready(s);
        s.alert = AlertState<AppFeature::AlertAction>{
            "noUnlockMethod",
            "Cannot Lock Screen",
            {{"OK", ButtonRole::cancel, AppFeature::AlertAction::dismissError},
             {"Open Settings", ButtonRole::none, AppFeature::AlertAction::openSettings}},
            "Please configure a PIN"};
    });
    // Open Settings maps to openSettings, which the view routes to the fixture's settings opener
    // rather than to the system settings.
    buttonLabelled(f.view->alertBox(), "Open Settings")->click();
    QTest::qWait(10);
    EXPECT_EQ(f.settingsOpened, 1);
    EXPECT_EQ(*f.root.last<AppFeature::alert>(),
              (AppFeature::alert{PresentationAction<AppFeature::AlertAction>::presented(
                  AppFeature::AlertAction::openSettings)}));
    EXPECT_FALSE(f.root.store->state().alert);
    EXPECT_EQ(f.view->alertBox(), nullptr);

    // The other buttons open nothing of ours.
    ViewFixture g([](AppFeature::State& s) {
        ready(s);
        s.alert = twoButtonAlert();
    });
    buttonLabelled(g.view->alertBox(), "Open Help")->click();
    QTest::qWait(10);
    EXPECT_EQ(g.settingsOpened, 0);
}

TEST(MenuBarContentView, EscapeAnswersWithTheCancelButtonAndAnAlertClearedByTheRootClosesQuietly) {
    ViewFixture f([](AppFeature::State& s) {
        ready(s);
        s.alert = twoButtonAlert();
    });
    // Escape answers with the cancel-role button, so the store sees presented(dismissError) once.
    QTest::keyClick(f.view->alertBox(), Qt::Key_Escape);
    QTest::qWait(10);
    ASSERT_EQ(f.root.count<AppFeature::alert>(), 1);
    EXPECT_EQ(*f.root.last<AppFeature::alert>(),
              (AppFeature::alert{PresentationAction<AppFeature::AlertAction>::presented(
                  AppFeature::AlertAction::dismissError)}));
    EXPECT_FALSE(f.root.store->state().alert);

    ViewFixture g([](AppFeature::State& s) {
        ready(s);
        s.alert = twoButtonAlert();
    });
    // Held by QPointer because the view may delete the box when the root clears the alert.
    QPointer<RootAlertBox> shown = g.view->alertBox();
    // Here the root dismisses the alert itself. The box must close without echoing an answer, so
    // the alert count stays at this one dismissal.
    g.root.store->send(AppFeature::alert{PresentationAction<AppFeature::AlertAction>::dismiss()});
    QTest::qWait(10);
    EXPECT_EQ(g.root.count<AppFeature::alert>(), 1) << "the box closing sends nothing more";
    EXPECT_TRUE(!shown || !shown->isVisible());
}

// A lock that failed, as the root explains it, and what each key and button of its alert does. Only a
// session that allows no input capture is led to the session help; for input another program holds (an open
// menu, most often) that help would be untrue of the session, so OK alone is offered and Return takes it.
TEST(MenuBarContentView, ALockFailedAlertLeadsToTheSessionHelpOnlyWhenTheSessionIsWhatFailed) {
    using Kind = EventTapError::Kind;
    // Buttons are listed in sorted order, because the shown texts are sorted before the
    // comparison. opensOnReturn is how many times Return opens the session help.
    const struct {
        Kind kind;
        std::vector<std::string> buttons;
        int opensOnReturn;
    } cases[] = {
        {Kind::keyboardHeldElsewhere, {"OK"}, 0},
        {Kind::pointerHeldElsewhere, {"OK"}, 0},
        {Kind::grabBreakingKeys, {"OK"}, 0},
        {Kind::failedToCreate, {"OK"}, 0},
        {Kind::permissionDenied, {"OK", "Open Settings"}, 1},
    };
    struct Answer {
        std::string name;
        std::function<void(RootAlertBox*)> give;
        int opens;  // times the session help is opened
    };
    for (const auto& c : cases) {
        // The error's own description is the failure message, and the box's informative text must
        // equal it.
        const std::string description = EventTapError{c.kind}.description();
        std::vector<Answer> answers = {
            {"Return", [](RootAlertBox* box) { QTest::keyClick(box, Qt::Key_Return); }, c.opensOnReturn},
            {"Escape", [](RootAlertBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, 0}};
        // Adds one click answer per button; only Open Settings should open the session help.
        for (const std::string& label : c.buttons) {
            answers.push_back({label,
                               [label](RootAlertBox* box) { buttonLabelled(box, label.c_str())->click(); },
                               label == "Open Settings" ? 1 : 0});
        }
        for (const Answer& answer : answers) {
            SCOPED_TRACE(description + " / " + answer.name);
            // A fresh fixture in the locking state for each answer. The _lockCompleted sent with
            // the state's current lockID is then taken as the outcome of this lock.
            ViewFixture f(testing::locking);
            // The failure's flag is set only for permissionDenied, the only kind whose alert
            // offers Open Settings.
            f.root.store->send(AppFeature::_lockCompleted{
                Result<void, SequenceError>::failure({description, c.kind == Kind::permissionDenied}),
                f.root.store->state().lockID});
            RootAlertBox* box = f.view->alertBox();
            ASSERT_NE(box, nullptr);
            std::vector<std::string> shown;
            for (QAbstractButton* button : box->buttons()) {
                shown.push_back(button->text().toStdString());
            }
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, c.buttons);
            EXPECT_EQ(box->informativeText().toStdString(), description);
            answer.give(box);
            QTest::qWait(10);
            EXPECT_FALSE(f.root.store->state().alert);
            EXPECT_EQ(f.view->alertBox(), nullptr);
            // The session help goes through the fake system settings, never through our settings
            // window.
            EXPECT_EQ(f.root.fakes.systemSettings->opens, answer.opens);
            EXPECT_EQ(f.settingsOpened, 0);
        }
    }
}

TEST(MenuBarContentView, TheUnlockChildIsShownAsASheetThatDismissesItWhenClosed) {
    ViewFixture f(locked);
    EXPECT_EQ(f.view->unlockSheet(), nullptr);
    actionNamed(f.view->menu(), "unlock")->trigger();
    QPointer<UnlockSheet> sheet = f.view->unlockSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    // The sheet wraps the content built by the fixture's unlockSheetContent.
    EXPECT_EQ(sheet->content()->objectName(), "unlockContent");

    sheet->close();
    QTest::qWait(10);
    EXPECT_EQ(f.root.count<AppFeature::unlock>(), 2) << "the child's first action, then the dismissal";
    EXPECT_EQ(*f.root.last<AppFeature::unlock>(),
              AppFeature::unlock{PresentationAction<UnlockFeature::Action>::dismiss()});
    EXPECT_FALSE(f.root.store->state().unlock);
    EXPECT_EQ(f.view->unlockSheet(), nullptr);

    // A new request presents a new child in a new sheet; one made while the sheet is up keeps the sheet.
    actionNamed(f.view->menu(), "unlock")->trigger();
    QPointer<UnlockSheet> second = f.view->unlockSheet();
    ASSERT_TRUE(second);
    // After a dismissal, the next request builds a new sheet rather than showing the old one
    // again.
    EXPECT_NE(second.data(), sheet.data());
    // A request while the sheet is up reuses it, so the content factory ran only twice, once per
    // sheet.
    actionNamed(f.view->menu(), "unlock")->trigger();
    QTest::qWait(10);
    EXPECT_EQ(f.view->unlockSheet(), second.data());
    EXPECT_EQ(f.sheetContents, 2);

    // The root ends the child itself: the sheet closes and nothing more is sent.
    f.root.store->send(AppFeature::unlockSucceeded{});
    QTest::qWait(10);
    EXPECT_EQ(f.view->unlockSheet(), nullptr);
    EXPECT_EQ(f.root.count<AppFeature::unlock>(), 3);
}

TEST(MenuBarContentView, NotificationsBecomeRootActionsAndRedraws) {
    ViewFixture f(
        [](AppFeature::State& s) {
            ready(s);
            s.hasAccessibilityPermission = false;
        },
        [](testing::AppFeatureFakes& fakes) { fakes.inputCapture->trusted = false; });
    // unlockVerified is turned into unlockSucceeded at once, with no event-loop turn in between.
    f.root.notifications->post(notifications::unlockVerified);
    EXPECT_EQ(f.root.count<AppFeature::unlockSucceeded>(), 1);

    // With no permission, the first row points to the session requirement.
    EXPECT_EQ(itemsOf(f.view->menu()).front(), "X11 Session Required…");
    // The fake now reports trust while the root still holds hasAccessibilityPermission false. The
    // menu text follows the live check, but the lock item stays disabled until the root allows a
    // lock.
    f.root.fakes.inputCapture->trusted = true;
    f.root.notifications->post(notifications::accessibilityPermissionChanged);
    EXPECT_EQ(itemsOf(f.view->menu()).front(), "Lock Screen")
        << "the live check counts before the root has caught up";
    EXPECT_FALSE(actionNamed(f.view->menu(), "lock")->isEnabled()) << "the root does not allow a lock yet";

    // Only the change to active sends onAppBecameActive.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(f.root.count<AppFeature::onAppBecameActive>(), 1);
}

TEST(MenuBarContentView, TheLockOverlayNotificationsDriveTheOverlaysAndCloseAnOpenMenuFirst) {
    ViewFixture f(ready);
    bool popupOpenAtShow = true;
    // Starts true, so the test fails if showLockScreen is never called; onShow records whether a
    // popup was still open at that moment.
    f.overlays.onShow = [&] {
        popupOpenAtShow = QApplication::activePopupWidget() != nullptr;
    };
    f.view->menu()->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
    // Posting showLockOverlay must close the menu before the overlays are shown, because an open
    // popup holds the keyboard and pointer grabs.
    f.root.notifications->post(notifications::showLockOverlay);
    EXPECT_EQ(f.overlays.shows, 1);
    EXPECT_FALSE(popupOpenAtShow);
    EXPECT_FALSE(f.view->menu()->isVisible());
    f.root.notifications->post(notifications::hideLockOverlay);
    EXPECT_EQ(f.overlays.hides, 1);
}

TEST(MenuBarContentView, ALanguageChangeRedrawsEveryText) {
    ViewFixture f(ready);
    // The wait lets the language change reach the view before its texts are read.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::french);
    QTest::qWait(10);
    const std::string lock = actionNamed(f.view->menu(), "lock")->text().toStdString();
    const std::string quit = actionNamed(f.view->menu(), "quit")->text().toStdString();
    // English is set back before the checks, and the last check shows that the texts are redrawn
    // again.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    QTest::qWait(10);
    EXPECT_EQ(lock, "Verrouiller l'écran");
    EXPECT_EQ(quit, "Quitter Lumenvale");
    EXPECT_EQ(actionNamed(f.view->menu(), "lock")->text(), "Lock Screen");
}

TEST(MenuBarContentView, ComingForwardShowsTheMenusActionsInAWindowExceptWhileLocked) {
    ViewFixture f(ready);
    // comeForward shows the menu's actions as buttons in a window, with the same object names as
    // the menu items.
    f.view->comeForward();
    MenuWindow* window = f.view->menuWindow();
    EXPECT_TRUE(window->isVisible());
    auto* lock = window->findChild<QPushButton*>(QStringLiteral("lock"));
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->text(), "Lock Screen");
    // The window's Lock button sends the same lockRequested as the menu item.
    lock->click();
    EXPECT_EQ(f.root.count<AppFeature::lockRequested>(), 1);
    window->hide();

    // While locking or locked, coming forward must not show the window over the lock.
    for (const auto& [name, state] : kLockStates) {
        SCOPED_TRACE(name);
        ViewFixture g(state);
        g.view->comeForward();
        EXPECT_FALSE(g.view->menuWindow()->isVisible());
    }
}

// A panel can trigger any item of the exported menu over D-Bus, shown or not: while a lock is being set up
// or holds the screen, nothing but Unlock acts, and nothing of ours comes up beside the lock.
TEST(MenuBarContentView, WhileLockingOrLockedOnlyUnlockActs) {
    // perform() takes the exported menu's commands, so a hidden or disabled item can still be
    // triggered. Each guarded command must do nothing in both lock states.
    for (const auto& [name, state] : kLockStates) {
        SCOPED_TRACE(name);
        ViewFixture f(state);
        for (MenuCommand command : {MenuCommand::lock, MenuCommand::openSettings,
                                    MenuCommand::cancelPendingLock, MenuCommand::openInputCaptureHelp}) {
            f.view->perform(command);
        }
        EXPECT_EQ(f.settingsOpened, 0);
        EXPECT_EQ(f.root.count<AppFeature::lockRequested>(), 0);
        EXPECT_EQ(f.root.count<AppFeature::cancelPendingLock>(), 0);
        EXPECT_EQ(f.root.fakes.systemSettings->opens, 0);
        EXPECT_FALSE(f.view->menuWindow()->isVisible());
        // Unlock is the one command that still reaches the store.
        f.view->perform(MenuCommand::unlock);
        EXPECT_EQ(f.root.count<AppFeature::unlockRequested>(), 1);
    }
}

TEST(MenuBarContentView, ClickingTheIconOpensTheMenuWhenNoPanelDrawsIt) {
    ViewFixture f(ready);
    // No platform menu means no panel draws this menu, so iconActivated must pop it up itself.
    ASSERT_EQ(f.view->menu()->platformMenu(), nullptr) << "not exported here";
    f.view->iconActivated();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == f.view->menu(); }, 2000));
    f.view->menu()->hide();
}

TEST(MenuBarIconView, RedrawsOnALaterTurnAfterEachNotificationAndAtOnceOnALockChange) {
    // The state is in the middle of a lock with lockID 1, so the later _lockCompleted for id 1
    // completes it.
    RootStoreFixture root([](AppFeature::State& s) {
        ready(s);
        s.isLocking = true;
        s.lockID = 1;
        s.cachedPINHash = std::string(64, 'a');
    });
    bool permission = true;
    // The permission callback is read again on each refresh, so flipping the local flag is seen
    // without telling the root.
    MenuBarIconView icon(*root.store, [&] { return permission; });
    int redraws = 0;
    QObject::connect(&icon, &MenuBarIconView::iconChanged, [&] { ++redraws; });
    EXPECT_EQ(icon.symbol(), MenuBarSymbol::lockOpen);
    EXPECT_FALSE(icon.icon().isNull());

    for (const char* name : {notifications::showLockOverlay, notifications::hideLockOverlay,
                             notifications::accessibilityPermissionChanged}) {
        SCOPED_TRACE(name);
        // Each notification schedules one refresh for a later event-loop turn. The id is unchanged
        // right after the post and one higher after processEvents, with one iconChanged.
        const auto before = icon.refresher().refreshId();
        const int redrawsBefore = redraws;
        root.notifications->post(name);
        EXPECT_EQ(icon.refresher().refreshId(), before) << "not within the poster's turn";
        QCoreApplication::processEvents();
        EXPECT_EQ(icon.refresher().refreshId(), before + 1);
        EXPECT_EQ(redraws, redrawsBefore + 1);
    }

    // A lock change redraws at once: the symbol is already lockFill without processing any events.
    root.store->send(AppFeature::_lockCompleted{Result<void, SequenceError>::success(), 1});
    EXPECT_EQ(icon.symbol(), MenuBarSymbol::lockFill);
    permission = false;
    root.notifications->post(notifications::accessibilityPermissionChanged);
    QCoreApplication::processEvents();
    // A missing permission shows the warning symbol even over a held lock.
    EXPECT_EQ(icon.symbol(), MenuBarSymbol::warning) << "without the permission, whatever the lock";
}

}  // namespace
}  // namespace lumenvale
