/*
 * Checks, by starting the real program as child processes, that only one instance runs per runtime
 * folder. `Instance` starts the program and kills it on destruction. `holdsTheInstance` reads the
 * pid written in the lock file and checks that the socket exists. `showsItsWindow` asks xdotool
 * whether that pid has a visible main window. The tests cover a later start that logs a duplicate
 * warning, exits 0 and brings the first window forward; two starts racing while the first is held
 * by a preloaded pause; a killed instance's stale lock; and a lock that cannot be made.
 */
#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/LumenvaleOnX11.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;

// The program as a user starts it, on the fixture's display, buses and home.
class Instance {
public:
    // The start is not waited for: callers poll `holdsTheInstance`, the lock file or
    // `waitForFinished` to learn how far it got.
    explicit Instance(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        process_.setProgram(QStringLiteral(LUMENVALE_PROGRAM));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process_.start();
    }
    // Kills only a program still running, so a test that stops on a failed assertion leaves no
    // holder of the lock for the next test; the 5 s wait bounds the teardown.
    ~Instance() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QProcess& process() { return process_; }
    // What it wrote to stderr so far (stdout goes to ours).
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }
    qint64 pid() const { return process_.processId(); }
    void signal(int number) const { ::kill(static_cast<pid_t>(process_.processId()), number); }

private:
    QProcess process_;
};

QString lockFile() {
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/com.veskari.Lumenvale.lock");
}

// Whether `pid` holds the instance and listens for later starts.
bool holdsTheInstance(qint64 pid) {
    // The QLockFile only reads the file and never locks it; `holder` starts at 0 so a failed read
    // cannot match a real pid, and both the recorded pid and the socket are required.
    QLockFile lock(lockFile());
    qint64 holder = 0;
    QString host, program;
    return lock.getLockInfo(&holder, &host, &program) && holder == pid &&
           QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") +
                         QStringLiteral("/com.veskari.Lumenvale.socket"));
}


// Whether a shown window named "Lumenvale" belongs to `pid`.
bool showsItsWindow(qint64 pid) {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                  QString::number(pid), QStringLiteral("--name"), QStringLiteral("^Lumenvale$")});
    search.waitForFinished(5000);
    // Needs a zero exit code and at least one window id printed.
    return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

TEST(SingleInstanceX11, ALaterStartWarnsBringsTheRunningOneForwardAndExits) {
    Instance first;
    ASSERT_TRUE(QTest::qWaitFor([&] { return holdsTheInstance(first.pid()); }, 20000))
        << "the first never started";
    // Checked before the second start, so a window seen later is the answer to that start.
    EXPECT_FALSE(showsItsWindow(first.pid()));

    Instance second;
    ASSERT_TRUE(second.process().waitForFinished(20000));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    // The duplicate's warning is looked for in the shared program log, since its stdout is
    // forwarded and not captured.
    EXPECT_NE(
        onx11::programLog().find("[WARNING] Another instance of Lumenvale is already running. Quitting duplicate."),
        std::string::npos)
        << onx11::programLog();

    EXPECT_TRUE(QTest::qWaitFor([&] { return showsItsWindow(first.pid()); }, 10000))
        << "the running instance did not come forward";
    EXPECT_EQ(first.process().state(), QProcess::Running);
    EXPECT_TRUE(holdsTheInstance(first.pid()));

    // SIGTERM lets the program end by itself, which must remove the lock file.
    first.signal(SIGTERM);
    ASSERT_TRUE(first.process().waitForFinished(10000));
    EXPECT_EQ(first.process().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(lockFile())) << "a clean end leaves no lock";
}

// Counts non-overlapping matches by resuming the search after each match's end: "aaa" holds "aa"
// once. `part` must be non-empty.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Fault mended: a start that found the lock file of a start racing it made but not yet naming its process
// exited 1 and said to remove the file, which could leave two instances. The first start is held still
// there; the second waits for it and comes forward as a duplicate.
TEST(SingleInstanceX11, OfTwoStartsRacingOneRunsAndTheOtherComesForwardAsADuplicate) {
    struct Case {
        const char* name;
        // The string has the form "step:milliseconds" and goes to the preloaded pause library
        // through the environment.
        const char* pause;  // where and how long the first start is held
    };
    const Case cases[] = {
        {"the first's lock file made, not yet locked", "unlocked:800"},
        {"the first's lock file locked, its pid written more than a second later", "unwritten:1500"},
    };
    const std::string duplicate =
        "[WARNING] Another instance of Lumenvale is already running. Quitting duplicate.";
    // The log keeps the lines of earlier rounds, so the expected duplicate count is round + 1: 1
    // in round 0 and 2 in round 1.
    for (std::size_t round = 0; round < std::size(cases); ++round) {
        const Case& c = cases[round];
        SCOPED_TRACE(c.name);
        QProcessEnvironment held = QProcessEnvironment::systemEnvironment();
        // Only the first start gets the preload, so the second runs unhindered into the held
        // state.
        held.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMENVALE_INSTANCE_LOCK_PAUSE));
        held.insert(QStringLiteral("LUMENVALE_TEST_INSTANCE_LOCK_PAUSE"), QString::fromLatin1(c.pause));
        Instance first(held);
        // Waits only until the lock file exists, not for `holdsTheInstance`, so that the second
        // start meets the first while it is still paused.
        ASSERT_TRUE(QTest::qWaitFor([] { return QFile::exists(lockFile()); }, 20000))
            << "the first never made its lock";

        Instance second;
        ASSERT_TRUE(second.process().waitForFinished(20000));
        EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process().exitCode(), 0) << second.errors().toStdString();
        EXPECT_EQ(occurrences(onx11::programLog(), duplicate), round + 1) << onx11::programLog();

        // Once its pause is over, the first must still finish taking the lock and write its own
        // pid.
        EXPECT_TRUE(QTest::qWaitFor([&] { return holdsTheInstance(first.pid()); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return showsItsWindow(first.pid()); }, 10000))
            << "the running instance did not come forward";
        // Each round ends the first instance so the next round starts with no holder.
        first.signal(SIGTERM);
        ASSERT_TRUE(first.process().waitForFinished(10000));
        EXPECT_EQ(first.process().exitCode(), 0);
    }
}

TEST(SingleInstanceX11, AnInstanceThatWasKilledDoesNotBlockTheNextStart) {
    {
        // The inner scope destroys this Instance before the next start.
        Instance killed;
        ASSERT_TRUE(QTest::qWaitFor([&] { return holdsTheInstance(killed.pid()); }, 20000));
        // SIGKILL gives the program no chance to remove its lock.
        killed.signal(SIGKILL);
        ASSERT_TRUE(killed.process().waitForFinished(10000));
    }
    // Confirms that a stale lock is really present, so the next start is tested against it.
    ASSERT_TRUE(QFile::exists(lockFile())) << "a killed instance leaves its lock behind";

    Instance next;
    EXPECT_TRUE(QTest::qWaitFor([&] { return holdsTheInstance(next.pid()); }, 20000))
        << "the stale lock blocked the start";
    EXPECT_EQ(next.process().state(), QProcess::Running);
    next.signal(SIGTERM);
    ASSERT_TRUE(next.process().waitForFinished(10000));
    EXPECT_EQ(next.process().exitCode(), 0);
}

// No runtime folder, and the cache folder's place taken by a file: the lock cannot be made, which is no
// reason to take this start for a duplicate.
TEST(SingleInstanceX11, AStartThatCannotMakeItsLockSaysWhatFailedAndWhereAndFails) {
    // A regular file placed where the cache folder should be makes creating "<cache>/Lumenvale"
    // fail with "Not a directory". Removing XDG_RUNTIME_DIR forces the lock to fall back to that
    // cache path.
    const fs::path cache =
        fs::path(qEnvironmentVariable("LUMENVALE_TEST_FIXTURE_DIR").toStdString()) / "cache-file";
    testing::writeFile(cache, "not a folder");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString(cache.string()));

    Instance start(environment);
    ASSERT_TRUE(start.process().waitForFinished(20000));
    EXPECT_EQ(start.process().exitStatus(), QProcess::NormalExit);
    // Exit code 1 sets this failure apart from a duplicate, which exits 0.
    EXPECT_EQ(start.process().exitCode(), 1);
    const std::string expected = "Lumenvale cannot start: cannot create the instance lock file " +
                                 cache.string() + "/Lumenvale/com.veskari.Lumenvale.lock: Not a directory";
    const QString errors = start.errors();
    // The message must appear as one whole line of stderr, not merely inside one.
    EXPECT_TRUE(errors.split(QLatin1Char('\n')).contains(QString::fromStdString(expected)))
        << errors.toStdString();
    EXPECT_NE(onx11::programLog().find("[ERROR] " + expected), std::string::npos) << onx11::programLog();
    // Must not be mistaken for a duplicate start.
    EXPECT_EQ(onx11::programLog().find("Another instance"), std::string::npos) << onx11::programLog();
}

}  // namespace
}  // namespace lumenvale
