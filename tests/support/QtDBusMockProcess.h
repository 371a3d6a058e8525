#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

namespace lumenvale::testing {

// A python3-dbusmock server on one of the fixture's private buses (see with-buses), started from a dbusmock
// template ("logind") or from a template file of ours, and stopped with this object. It refuses to start
// outside the fixture: a mock claiming org.freedesktop.login1 on a real system bus would replace logind.
class DBusMockProcess {
public:
    enum class Bus { System, Session };

    struct Options {
        Bus bus = Bus::System;
        // A dbusmock template name or the path of a template .py file.
        QString templateName;
        // Passed to the template as -p JSON when not empty.
        QVariantMap parameters;
        // The template's BUS_NAME and MAIN_OBJ; read from the template when empty (costs a Python start).
        QString busName;
        QString mainObjectPath;
        std::chrono::milliseconds startTimeout{30000};
        std::chrono::milliseconds callTimeout{5000};
    };

    // One method call recorded by the mock.
    struct Call {
        quint64 timestamp = 0;
        QString method;
        QVariantList args;
    };

    explicit DBusMockProcess(Options options);
    DBusMockProcess(Bus bus, const QString& templateName, const QVariantMap& parameters = {});
    ~DBusMockProcess();

    DBusMockProcess(const DBusMockProcess&) = delete;
    DBusMockProcess& operator=(const DBusMockProcess&) = delete;

    // Success once the process runs and owns the template's bus name; otherwise says why.
    ::testing::AssertionResult ready() const;

    const QString& busName() const { return options_.busName; }
    const QString& mainObjectPath() const { return options_.mainObjectPath; }
    QDBusConnection connection() const;

    // Calls a method of the mock control interface (org.freedesktop.DBus.Mock) on one of the mock's objects.
    QDBusMessage callMock(const QString& objectPath, const QString& method,
                          const QVariantList& args = {}) const;

    // code is Python run by the mock, with args and self in scope; "" returns nothing.
    ::testing::AssertionResult addMethod(const QString& objectPath, const QString& interface,
                                         const QString& name, const QString& inSignature,
                                         const QString& outSignature, const QString& code) const;
    // args are plain values (bool, QString, QVariantMap, QDBusObjectPath, …); the mock converts each to the
    // type that signature gives it, so "b" or "a{sv}" arguments need no D-Bus type of their own here.
    ::testing::AssertionResult emitSignal(const QString& objectPath, const QString& interface,
                                          const QString& name, const QString& signature,
                                          const QVariantList& args) const;
    // The calls the object received since it was created or last cleared; a failed read is a test failure.
    std::vector<Call> calls(const QString& objectPath) const;
    ::testing::AssertionResult clearCalls(const QString& objectPath) const;

private:
    bool start();
    bool resolveTemplateNames();
    bool fail(const QString& why);
    ::testing::AssertionResult resultOf(const QDBusMessage& reply, const QString& what) const;

    Options options_;
    QProcess process_;
    QString error_;
};

}  // namespace lumenvale::testing
