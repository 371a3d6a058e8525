#pragma once

// The fixture's login keyring (gnome-keyring on the private session bus, password "pw"), locked and
// unlocked by another program of the session, as the desktop and the user do it. Qt D-Bus only: no libsecret
// here, whose GIO headers do not mix with Qt's.

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QVariant>

namespace lumenvale::testing {

inline const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
inline const QString kSecretServicePath = QStringLiteral("/org/freedesktop/secrets");
inline const QString kLoginKeyring = QStringLiteral("/org/freedesktop/secrets/collection/login");

// Service.Lock on the login keyring, as the desktop does when the session locks it.
inline bool lockLoginKeyring() {
    QDBusMessage call = QDBusMessage::createMethodCall(kSecretService, kSecretServicePath,
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("Lock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLoginKeyring)});
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

// Unlocks the login keyring with its password without a prompt, through gnome-keyring's own interface:
// the stand-in for the user typing the password into the desktop's prompt.
inline bool unlockLoginKeyring() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage open = QDBusMessage::createMethodCall(kSecretService, kSecretServicePath,
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("OpenSession"));
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = bus.call(open, QDBus::Block, 5000);
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2) {
        return false;
    }
    const auto session = opened.arguments().at(1).value<QDBusObjectPath>();
    QDBusArgument secret;
    secret.beginStructure();
    secret << session << QByteArray() << QByteArray("pw") << QStringLiteral("text/plain");
    secret.endStructure();
    QDBusMessage unlock = QDBusMessage::createMethodCall(
        kSecretService, kSecretServicePath,
        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
        QStringLiteral("UnlockWithMasterPassword"));
    unlock << QVariant::fromValue(QDBusObjectPath(kLoginKeyring)) << QVariant::fromValue(secret);
    return bus.call(unlock, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

}  // namespace lumenvale::testing
