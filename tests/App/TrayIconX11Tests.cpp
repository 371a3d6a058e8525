/*
 * Checks the tray icon against a mocked StatusNotifierWatcher on the session bus. `TrayFixture`
 * builds the menu view fixture, an icon view over its fake root store, and the MenuBarExtra that
 * joins both. After `start()`, the tests act as a panel would: they read the exported menu, click
 * its first row, and check the store, the log and how registration follows the host's coming and
 * going.
 */
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/MenuBarExtra.h"
#include "App/MenuBarIconView.h"
#include "App/MenuBarTestSupport.h"
#include "App/TrayPanel.h"
#include "support/LogCapture.h"
#include "support/QtDBusMockProcess.h"

namespace lumenvale {
namespace {

using testing::DBusMockProcess;
using testing::Item;
using testing::itemAt;
using testing::MenuNode;
using testing::waitForItem;
using testing::watcherMock;

// The tray item as the app makes it, over the menu's content and a root store of fakes.
struct TrayFixture {
    // The members are built in declaration order: `menu` first, because `icon` and `extra` use it.
    // The raw view pointer in the lambda stays valid because `menu` outlives `icon`.
    explicit TrayFixture(const std::function<void(AppFeature::State&)>& state)
        : menu(state),
          icon(*menu.root.store, [view = menu.view.get()] { return view->hasPermission(); }),
          extra(icon, menu.view->menu()) {}

    testing::MenuViewFixture menu;
    MenuBarIconView icon;
    MenuBarExtra extra;
};

TEST(TrayIconX11, TheIconRegistersWithTheHostItsMenuListsTheRowsAndLockReachesTheStore) {
    // The watcher is ready before `start()`, so the icon can register at once.
    DBusMockProcess watcher(watcherMock());
    ASSERT_TRUE(watcher.ready());
    testing::LogCapture logs;
    TrayFixture tray(testing::ready);
    tray.extra.start();
    ASSERT_TRUE(tray.extra.trayIcon());
    EXPECT_FALSE(logs.contains("No system tray")) << logs;

    // Uses the default `previously` of 0, so the first registered service counts.
    const auto service = waitForItem();
    ASSERT_TRUE(service) << "the icon was never registered with the watcher";
    const auto item = itemAt(*service);
    ASSERT_TRUE(item);

    std::vector<std::string> expected;
    for (const MenuRow& row : tray.menu.view->rows()) {
        if (row.visible) {
            // Dividers become "---" to match `MenuNode::label` for separators.
            expected.push_back(row.kind == MenuRowKind::divider ? "---" : row.text);
        }
    }
    std::vector<MenuNode> shown;
    std::vector<std::string> labels;
    // Polled for up to 5 s, so a menu that is exported late does not fail the test.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown = item->shownItems();
            labels.clear();
            for (const MenuNode& node : shown) {
                labels.push_back(node.label());
            }
            return labels == expected;
        },
        5000))
        << ::testing::PrintToString(labels) << " vs " << ::testing::PrintToString(expected);

    // The first visible row is expected to be the lock entry.
    const MenuNode& lock = shown.front();
    EXPECT_EQ(lock.label(), "Lock Screen");
    EXPECT_TRUE(lock.enabled());
    EXPECT_TRUE(lock.properties.contains(QStringLiteral("shortcut")));
    // Sends a dbusmenu "clicked" event, which must reach the store as exactly one lock request.
    item->click(lock.id);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return tray.menu.root.count<AppFeature::lockRequested>() == 1; }, 5000));
}

TEST(TrayIconX11, WithoutATrayTheAppRunsOnAndTheIconAppearsAndComesBackWithTheHost) {
    testing::LogCapture logs;
    TrayFixture tray(testing::ready);
    tray.extra.start();
    // With no watcher on the bus, no icon is made, and a warning is logged.
    EXPECT_FALSE(tray.extra.trayIcon());
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "No system tray is available")) << logs;

    {
        // The block's end destroys the watcher, which stands in for the host going away.
        DBusMockProcess watcher(watcherMock());
        ASSERT_TRUE(watcher.ready());
        const auto service = waitForItem();
        ASSERT_TRUE(service) << "the icon must appear once a host does";
        EXPECT_TRUE(tray.extra.trayIcon());
    }
    // The panel restarts: a new watcher, which knows nothing of us until we register again.
    DBusMockProcess restarted(watcherMock());
    ASSERT_TRUE(restarted.ready());
    // The new watcher starts with an empty list, so any entry means the item registered again.
    EXPECT_TRUE(waitForItem().has_value()) << "the icon must come back with the host";

    // The warning must appear exactly once: the host leaving and returning must not add another.
    int warnings = 0;
    for (const auto& line : logs.lines()) {
        warnings += line.message.find("No system tray") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1) << logs;
}

}  // namespace
}  // namespace lumenvale
