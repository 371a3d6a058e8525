// The program as a user starts it, on the fixture's display, buses and home: what it says when it starts,
// when it cannot start, and how it ends.

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;

// The lines of today's log, as the program wrote them.
QStringList logLines() {
    const fs::path folder =
        fs::path(qEnvironmentVariable("XDG_STATE_HOME").toStdString()) / "Lumenvale" / "Logs";
    QStringList lines;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        lines +=
            QString::fromStdString(testing::readFile(entry.path()).value_or("")).split(QLatin1Char('\n'));
    }
    lines.removeAll(QString());
    return lines;
}

fs::path instanceSocket() {
    return fs::path(qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString()) / "com.veskari.Lumenvale.socket";
}

// Without a tray host the program warns once that it runs without its icon: lines written before the menu
// bar is up. They stand after the header, which says what is running: the version with the commit it was
// built from (none outside a git checkout), and the processor's own vendor.
TEST(StillgateAppX11, TheStartHeaderIsTheFirstThingInTheLogAndNamesTheBuildsCommit) {
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(LUMENVALE_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // It listens for later starts just before it puts up the menu bar; lines wait in memory until it ends.
    ASSERT_TRUE(QTest::qWaitFor([] { return fs::exists(instanceSocket()); }, 20000));
    QTest::qWait(1000);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(logLines().filter(QStringLiteral("[WARNING] No system tray is available")).size(), 1)
        << logLines().join(QLatin1Char('\n')).toStdString();

    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 4);
    const QString stamp = QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \[INFO\] )");
    EXPECT_TRUE(
        QRegularExpression(stamp + QStringLiteral(R"(Lumenvale v%1( \([0-9a-f]{12}\))? started$)")
                                       .arg(QRegularExpression::escape(QStringLiteral(LUMENVALE_VERSION))))
            .match(lines[0])
            .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(stamp).match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(
        QRegularExpression(stamp + QStringLiteral(R"(Hardware: \S+ \(\S.*\)$)")).match(lines[2]).hasMatch())
        << lines[2].toStdString();
    EXPECT_FALSE(lines[2].contains(QStringLiteral("(unknown)"))) << lines[2].toStdString();
}

// Over SSH, from a text console or from a desktop that is gone: a plain sentence and status 1, never Qt's
// abort.
TEST(StillgateAppX11, WithoutADisplayItSaysHowItLookedForOneAndExits) {
    struct Case {
        const char* name;
        std::optional<QString> display;
        const char* said;
    };
    const Case cases[] = {
        {"no DISPLAY", std::nullopt,
         "Lumenvale needs an X11 display, and none was given: the DISPLAY variable is not set."},
        {"a display nobody answers on", QStringLiteral(":4711"),
         "Lumenvale needs an X11 display and cannot open the one the DISPLAY variable names, \":4711\": no X "
         "server answers there"},
        {"not a display name", QStringLiteral("nonsense"),
         "Lumenvale needs an X11 display and cannot open the one the DISPLAY variable names, \"nonsense\": "
         "that is not the name of a display."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (c.display) {
            environment.insert(QStringLiteral("DISPLAY"), *c.display);
        }
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(LUMENVALE_PROGRAM), {});
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "it must not abort";
        EXPECT_EQ(program.exitCode(), 1);
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(errors.startsWith(QString::fromUtf8(c.said))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("platform plugin"))) << errors.toStdString();
        EXPECT_TRUE(logLines().filter(QStringLiteral("[ERROR] ") + QString::fromUtf8(c.said)).size() >= 1)
            << logLines().join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
}  // namespace lumenvale
