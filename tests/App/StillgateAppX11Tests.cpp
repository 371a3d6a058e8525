// The program as a user starts it, on the fixture's display, buses and home: what it says when it starts,
// when it cannot start, and how it ends.

#include <QDBusMessage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/LumenvaleOnX11.h"
#include "support/QtDBusMockProcess.h"
#include "support/TestClips.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The lines of today's log, as the program wrote them.
QStringList logLines() {
    QStringList lines = QString::fromStdString(onx11::programLog()).split(QLatin1Char('\n'));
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
// abort, whichever platform the environment asks Qt programs to use.
TEST(StillgateAppX11, WithoutADisplayItSaysHowItLookedForOneAndExits) {
    struct Case {
        const char* name;
        std::optional<QString> display;
        std::optional<QString> platform;  // QT_QPA_PLATFORM
        std::optional<QString> wayland;   // WAYLAND_DISPLAY
        const char* said;
    };
    const Case cases[] = {
        {"no DISPLAY", std::nullopt, std::nullopt, std::nullopt,
         "Lumenvale needs an X11 display, and none was given: the DISPLAY variable is not set."},
        {"a display nobody answers on", QStringLiteral(":4711"), std::nullopt, std::nullopt,
         "Lumenvale needs an X11 display and cannot open the one the DISPLAY variable names, \":4711\": no X "
         "server answers there"},
        {"not a display name", QStringLiteral("nonsense"), std::nullopt, std::nullopt,
         "Lumenvale needs an X11 display and cannot open the one the DISPLAY variable names, \"nonsense\": "
         "that is not the name of a display."},
        // Fault mended: Qt was left to try the platform the variable named, and aborted.
        {"a Wayland session without XWayland", std::nullopt, QStringLiteral("wayland"),
         QStringLiteral("wayland-0"),
         "Lumenvale needs an X11 display, and none was given: the DISPLAY variable is not set. Start "
         "Lumenvale from an X11 desktop session, not over SSH or from a text console. This is a Wayland "
         "session without an X server (XWayland)"},
        {"a list of platforms and a display nobody answers on", QStringLiteral(":4711"),
         QStringLiteral("wayland;xcb"), std::nullopt,
         "Lumenvale needs an X11 display and cannot open the one the DISPLAY variable names, \":4711\": no X "
         "server answers there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : {std::pair(QStringLiteral("DISPLAY"), c.display),
                                          std::pair(QStringLiteral("QT_QPA_PLATFORM"), c.platform),
                                          std::pair(QStringLiteral("WAYLAND_DISPLAY"), c.wayland)}) {
            environment.remove(name);
            if (value) {
                environment.insert(name, *value);
            }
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

// The program started with its standard error forwarded, ended by a signal as the session ends it.
class Started {
public:
    explicit Started(const std::vector<std::pair<QString, QString>>& environment = {}) {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment) {
            variables.insert(name, value);
        }
        process_.setProcessEnvironment(variables);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral(LUMENVALE_PROGRAM), {});
        process_.waitForStarted(10000);
    }
    ~Started() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Sends `number` and waits for the end: true when the program exited by itself with status 0.
    ::testing::AssertionResult endsCleanlyOn(int number) {
        ::kill(static_cast<pid_t>(process_.processId()), number);
        if (!process_.waitForFinished(15000)) {
            return ::testing::AssertionFailure() << "still running 15 s after the signal";
        }
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
            return ::testing::AssertionFailure()
                   << (process_.exitStatus() == QProcess::NormalExit ? "exited with status "
                                                                     : "killed by signal ")
                   << process_.exitCode();
        }
        return ::testing::AssertionSuccess();
    }

    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};

// The session's signals at logout and shutdown, Ctrl+C in a terminal and a closed terminal each end the
// program as its Quit does, and say so.
TEST(StillgateAppX11, EachSignalThatEndsTheProgramWhileUnlockedEndsItCleanlyWithALine) {
    for (const auto& [number, name] :
         {std::pair(SIGTERM, "SIGTERM"), std::pair(SIGINT, "SIGINT"), std::pair(SIGHUP, "SIGHUP")}) {
        SCOPED_TRACE(name);
        Started program;
        ASSERT_TRUE(QTest::qWaitFor([] { return fs::exists(instanceSocket()); }, 20000));
        EXPECT_TRUE(program.endsCleanlyOn(number));
        EXPECT_EQ(logLines()
                      .filter(QStringLiteral("[INFO] Lumenvale is quitting on ") + QLatin1String(name))
                      .size(),
                  1)
            << logLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(fs::exists(instanceSocket())) << "a clean end leaves no instance behind";
    }
}

// Whether the process has a shared object mapped whose file name starts with `name`.
bool mapsLibrary(qint64 pid, const std::string& name) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/" + name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// FFmpeg and the ninety libraries it brings are loaded only for a video: a program without a video
// background maps none of them (nor Qt Network, which it does not need), and one with a video background
// loads them at start, so that its first lock's video does not wait for them.
TEST(StillgateAppX11, FFmpegIsLoadedOnlyWithAVideoBackground) {
    QTemporaryDir folder;
    const fs::path clip = fs::path(folder.path().toStdString()) / "background.mp4";
    testing::writeClip(clip, {});
    for (bool video : {false, true}) {
        SCOPED_TRACE(video ? "a video background" : "the colour only");
        onx11::writeSettings(UnlockMethod::pin);
        {
            JsonFileUserDefaults defaults(liveUserDefaultsFile());
            SettingsState settings = SettingsState::load(defaults);
            settings.videoEnabled = video;
            settings.backgroundVideoPath = clip.string();
            settings.save(defaults);
        }
        Started program;
        ASSERT_TRUE(QTest::qWaitFor([] { return fs::exists(instanceSocket()); }, 20000));
        if (video) {
            EXPECT_TRUE(onx11::waitFor([&] { return mapsLibrary(program.pid(), "libavcodec.so"); }, 20s));
        } else {
            QTest::qWait(3000);  // past the start's checks, two seconds in
            EXPECT_FALSE(mapsLibrary(program.pid(), "libavcodec.so"));
            EXPECT_FALSE(mapsLibrary(program.pid(), "libavformat.so"));
            EXPECT_FALSE(mapsLibrary(program.pid(), "libQt6Network.so"));
        }
        EXPECT_TRUE(program.endsCleanlyOn(SIGTERM));
    }
}

// Whether a shown window named "Lumenvale" belongs to `pid`.
bool showsAWindow(qint64 pid) {
    return onx11::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(pid), QStringLiteral("--name"), QStringLiteral("^Lumenvale$")}) ==
           0;
}

// Fault mended: a Wayland desktop's environment asks Qt programs for its platform, alone or first in a list;
// Qt aborted where it had no such platform. The program holds input only on X11, so it takes xcb whatever
// the variable says; in a Wayland session's X server (XWayland) it runs and answers a lock request with its
// help on screen.
TEST(StillgateAppX11, RunsOnX11WhateverPlatformTheEnvironmentAsksFor) {
    struct Case {
        const char* platform;
        bool xwayland;
    };
    for (const Case& c : {Case{"wayland", false}, Case{"wayland;xcb", false}, Case{"wayland", true}}) {
        SCOPED_TRACE(std::string(c.platform) + (c.xwayland ? ", XWayland" : ""));
        std::vector<std::pair<QString, QString>> environment{
            {QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform)}};
        if (c.xwayland) {
            environment.insert(environment.end(),
                               {{QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland")},
                                {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0")}});
        }
        Started program(environment);
        ASSERT_TRUE(onx11::waitFor([] { return fs::exists(instanceSocket()); }, 20s)) << "it did not start";
        EXPECT_TRUE(mapsLibrary(program.pid(), "libqxcb.so"));
        if (c.xwayland) {
            ASSERT_FALSE(showsAWindow(program.pid()));
            // The lock hotkey works once the start-up's checks have run, two seconds in.
            EXPECT_TRUE(onx11::waitFor(
                [&] {
                    onx11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+l")});
                    return onx11::waitFor([&] { return showsAWindow(program.pid()); }, 1s);
                },
                30s))
                << "no help on screen";
        }
        EXPECT_TRUE(program.endsCleanlyOn(SIGTERM));
        EXPECT_EQ(
            logLines().filter(QStringLiteral("Cannot lock - accessibility permission not granted")).empty(),
            !c.xwayland)
            << logLines().join(QLatin1Char('\n')).toStdString();
    }
}

// logind's mock for session "c1", whose SetBrightness writes the value into a backlight folder of the
// test's own that the program reads, as a laptop's display would.
class Backlight {
public:
    Backlight() {
        qputenv("XDG_SESSION_ID", "c1");
        qputenv("LUMENVALE_BACKLIGHT_ROOT", folder_.path().toUtf8());
        const fs::path device = fs::path(folder_.path().toStdString()) / "acpi_video0";
        testing::writeFile(device / "type", "firmware\n");
        testing::writeFile(device / "max_brightness", "255\n");
        testing::writeFile(device / "brightness", "120\n");
        brightnessFile_ = device / "brightness";
    }

    ::testing::AssertionResult ready() {
        if (auto started = logind_.ready(); !started) {
            return started;
        }
        const QDBusMessage added = logind_.callMock(
            QStringLiteral("/org/freedesktop/login1"), QStringLiteral("AddSession"),
            {QStringLiteral("c1"), QStringLiteral("seat0"), 1000u, QStringLiteral("user"), true});
        if (added.type() != QDBusMessage::ReplyMessage) {
            return ::testing::AssertionFailure() << added.errorMessage().toStdString();
        }
        return logind_.addMethod(QStringLiteral("/org/freedesktop/login1/session/c1"),
                                 QStringLiteral("org.freedesktop.login1.Session"),
                                 QStringLiteral("SetBrightness"), QStringLiteral("ssu"), QString(),
                                 QStringLiteral("open('%1', 'w').write('%d\\n' % args[2])")
                                     .arg(QString::fromStdString(brightnessFile_.string())));
    }

    std::string level() const {
        std::string text = testing::readFile(brightnessFile_).value_or("");
        return text.substr(0, text.find('\n'));
    }

private:
    QTemporaryDir folder_;
    fs::path brightnessFile_;
    testing::DBusMockProcess logind_{testing::DBusMockProcess::Bus::System, QStringLiteral("logind")};
};

// Fault mended: while locked, SIGTERM went unheeded, so a logout or shutdown from the lock screen waited
// for the session to kill the program, and the display stayed as dimming had left it.
TEST(StillgateAppX11, SIGTERMWhileLockedEndsTheLockBringsTheBrightnessBackAndExits) {
    Backlight backlight;
    ASSERT_TRUE(backlight.ready());
    onx11::Screen screen;
    ASSERT_TRUE(screen.ok());
    onx11::writeSettings(UnlockMethod::pin);
    {
        JsonFileUserDefaults defaults(liveUserDefaultsFile());
        SettingsState settings = SettingsState::load(defaults);
        settings.autoDimEnabled = true;
        settings.autoDimMinutes = 0;  // dims at the first tick of the lock
        settings.save(defaults);
    }
    ASSERT_TRUE(onx11::storeCredential("pin", "2580"));

    Started program;
    // The lock hotkey works once the start-up's checks have run, two seconds in.
    const bool locked = onx11::waitFor(
        [&] {
            onx11::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+l")});
            return onx11::waitFor([&] { return screen.everyMonitorShowsOverlay(); }, 1s);
        },
        30s);
    ASSERT_TRUE(locked) << "the program never locked";
    ASSERT_TRUE(onx11::waitFor([&] { return backlight.level() == "0"; }, 15s))
        << "the display was not dimmed: " << backlight.level();

    EXPECT_TRUE(program.endsCleanlyOn(SIGTERM));
    EXPECT_EQ(backlight.level(), "120") << "the brightness must come back";
    EXPECT_EQ(logLines()
                  .filter(QStringLiteral("[SECURITY] 🔒 Lock ended by SIGTERM - Lumenvale is quitting"))
                  .size(),
              1)
        << logLines().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace lumenvale
