#pragma once

// The panel's side of the tray over D-Bus: a StatusNotifierWatcher mock that hosts our item, and the item's
// menu read and clicked through com.canonical.dbusmenu, as a panel would.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDateTime>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/QtDBusMockProcess.h"

namespace lumenvale::testing {

inline const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// How long a panel waits for an answer: far longer than an idle item takes, however loaded the machine.
inline constexpr int kPanelCallLimitMs = 10000;

// The panel's side: a connection of its own. The call is made without blocking and waited for with the event
// loop running, as an item may live in this process, where nobody would answer it otherwise. An answer that
// does not come in time fails the test, naming the call, instead of hanging it.
inline QDBusMessage panelCall(const QDBusMessage& message) {
    static QDBusConnection panel =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("lumenvale-test-panel"));
    // Qt's own time-out comes later, so that a missing answer is always ours to report.
    const QDBusPendingCall pending = panel.asyncCall(message, kPanelCallLimitMs + 5000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, kPanelCallLimitMs)) {
        const QString call =
            QStringLiteral("%1.%2 on %3 %4")
                .arg(message.interface(), message.member(), message.service(), message.path());
        ADD_FAILURE() << "no answer to " << call.toStdString() << " within " << kPanelCallLimitMs << " ms";
        return message.createErrorReply(QDBusError::NoReply, QStringLiteral("no answer to ") + call);
    }
    return pending.reply();
}

inline DBusMockProcess::Options watcherMock() {
    DBusMockProcess::Options options;
    options.bus = DBusMockProcess::Bus::Session;
    options.templateName = QStringLiteral(LUMENVALE_SOURCE_DIR "/tests/App/StatusNotifierWatcherTemplate.py");
    options.busName = kWatcher;
    options.mainObjectPath = QStringLiteral("/StatusNotifierWatcher");
    return options;
}

inline QVariant property(const QString& service, const QString& path, const QString& interface,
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
inline QStringList registeredItems() {
    return property(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                    QStringLiteral("RegisteredStatusNotifierItems"))
        .toStringList();
}

inline std::optional<QString> waitForItem(int previously = 0) {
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

inline MenuNode readNode(const QDBusArgument& argument) {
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

inline std::optional<Item> itemAt(const QString& service) {
    const QVariant menu = property(service, QStringLiteral("/StatusNotifierItem"),
                                   QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu"));
    const QString path = menu.value<QDBusObjectPath>().path();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return Item{service, path};
}

}  // namespace lumenvale::testing
