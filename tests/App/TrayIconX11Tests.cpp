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
#include "support/LogCapture.h"
#include "support/QtDBusMockProcess.h"

namespace lumenvale {
namespace {

using testing::DBusMockProcess;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The panel's side: a connection of its own. The item lives in this process, so a call waits with the
// event loop running, or nobody would answer it.
QDBusMessage panelCall(const QDBusMessage& message) {
    static QDBusConnection panel =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("lumenvale-test-panel"));
    return panel.call(message, QDBus::BlockWithGui, 3000);
}

DBusMockProcess::Options watcherMock() {
    DBusMockProcess::Options options;
    options.bus = DBusMockProcess::Bus::Session;
    options.templateName = QStringLiteral(LUMENVALE_SOURCE_DIR "/tests/App/StatusNotifierWatcherTemplate.py");
    options.busName = kWatcher;
    options.mainObjectPath = QStringLiteral("/StatusNotifierWatcher");
    return options;
}

QVariant property(const QString& service, const QString& path, const QString& interface,
                  const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = panelCall(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The services registered with the watcher so far.
QStringList registeredItems() {
    return property(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                    QStringLiteral("RegisteredStatusNotifierItems"))
        .toStringList();
}

std::optional<QString> waitForItem(int previously = 0) {
    QStringList items;
    if (!QTest::qWaitFor(
            [&] {
                items = registeredItems();
                return items.size() > previously;
            },
            10000)) {
        return std::nullopt;
    }
    return items.last();
}

// One entry of a dbusmenu layout: (ia{sv}av).
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    std::vector<MenuNode> children;

    std::string label() const {
        if (properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator")) {
            return "---";
        }
        return properties.value(QStringLiteral("label")).toString().toStdString();
    }
    bool enabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
    bool visible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
};

MenuNode readNode(const QDBusArgument& argument) {
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.push_back(readNode(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

struct Item {
    QString service;
    QString menuPath;

    std::optional<MenuNode> layout() const {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = panelCall(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
            ADD_FAILURE() << "GetLayout: " << reply.errorMessage().toStdString();
            return std::nullopt;
        }
        return readNode(reply.arguments().at(1).value<QDBusArgument>());
    }

    std::vector<MenuNode> shownItems() const {
        std::vector<MenuNode> shown;
        if (auto root = layout()) {
            for (const MenuNode& child : root->children) {
                if (child.visible()) {
                    shown.push_back(child);
                }
            }
        }
        return shown;
    }

    void click(int id) const {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
             << static_cast<uint>(QDateTime::currentSecsSinceEpoch());
        panelCall(call);
    }
};

std::optional<Item> itemAt(const QString& service) {
    const QVariant menu = property(service, QStringLiteral("/StatusNotifierItem"),
                                   QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu"));
    const QString path = menu.value<QDBusObjectPath>().path();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return Item{service, path};
}

// The tray item as the app makes it, over the menu's content and a root store of fakes.
struct TrayFixture {
    explicit TrayFixture(const std::function<void(AppFeature::State&)>& state)
        : menu(state),
          icon(*menu.root.store, [view = menu.view.get()] { return view->hasPermission(); }),
          extra(icon, menu.view->menu()) {}

    testing::MenuViewFixture menu;
    MenuBarIconView icon;
    MenuBarExtra extra;
};

TEST(TrayIconX11, TheIconRegistersWithTheHostItsMenuListsTheRowsAndLockReachesTheStore) {
    DBusMockProcess watcher(watcherMock());
    ASSERT_TRUE(watcher.ready());
    testing::LogCapture logs;
    TrayFixture tray(testing::ready);
    tray.extra.start();
    ASSERT_TRUE(tray.extra.trayIcon());
    EXPECT_FALSE(logs.contains("No system tray")) << logs;

    const auto service = waitForItem();
    ASSERT_TRUE(service) << "the icon was never registered with the watcher";
    const auto item = itemAt(*service);
    ASSERT_TRUE(item);

    std::vector<std::string> expected;
    for (const MenuRow& row : tray.menu.view->rows()) {
        if (row.visible) {
            expected.push_back(row.kind == MenuRowKind::divider ? "---" : row.text);
        }
    }
    std::vector<MenuNode> shown;
    std::vector<std::string> labels;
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

    const MenuNode& lock = shown.front();
    EXPECT_EQ(lock.label(), "Lock Screen");
    EXPECT_TRUE(lock.enabled());
    EXPECT_TRUE(lock.properties.contains(QStringLiteral("shortcut")));
    item->click(lock.id);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return tray.menu.root.count<AppFeature::lockRequested>() == 1; }, 5000));
}

TEST(TrayIconX11, WithoutATrayTheAppRunsOnAndTheIconAppearsAndComesBackWithTheHost) {
    testing::LogCapture logs;
    TrayFixture tray(testing::ready);
    tray.extra.start();
    EXPECT_FALSE(tray.extra.trayIcon());
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "No system tray is available")) << logs;

    {
        DBusMockProcess watcher(watcherMock());
        ASSERT_TRUE(watcher.ready());
        const auto service = waitForItem();
        ASSERT_TRUE(service) << "the icon must appear once a host does";
        EXPECT_TRUE(tray.extra.trayIcon());
    }
    // The panel restarts: a new watcher, which knows nothing of us until we register again.
    DBusMockProcess restarted(watcherMock());
    ASSERT_TRUE(restarted.ready());
    EXPECT_TRUE(waitForItem().has_value()) << "the icon must come back with the host";

    int warnings = 0;
    for (const auto& line : logs.lines()) {
        warnings += line.message.find("No system tray") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1) << logs;
}

}  // namespace
}  // namespace lumenvale
