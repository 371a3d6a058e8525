#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/SingleInstance/SingleInstance.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::ScratchFolder;

SingleInstance::Location locationIn(const fs::path& folder) {
    const QString base = QString::fromStdString((folder / SingleInstance::kInstanceKey).string());
    return {base + QStringLiteral(".lock"), base + QStringLiteral(".socket")};
}

// The number of a process that has just ended.
qint64 endedProcess() {
    QProcess process;
    process.start(QStringLiteral("/bin/true"), {});
    process.waitForFinished();
    return process.processId() > 0 ? process.processId() : 999999;
}

TEST(SingleInstance, TheFirstHoldsTheInstanceAndALaterStartAsksItToComeForward) {
    ScratchFolder folder;
    SingleInstance first(locationIn(folder.path()));
    ASSERT_EQ(first.acquire(), SingleInstance::Claim::acquired);
    EXPECT_TRUE(first.isListening());
    QSignalSpy forward(&first, &SingleInstance::comeForwardRequested);

    SingleInstance later(locationIn(folder.path()));
    EXPECT_EQ(later.acquire(), SingleInstance::Claim::heldByAnother) << "a live holder keeps the lock";
    EXPECT_TRUE(later.askRunningInstanceToComeForward());
    EXPECT_TRUE(forward.wait(3000));
    EXPECT_EQ(forward.count(), 1);
    EXPECT_FALSE(SingleInstance::runningInstance(locationIn(folder.path())))
        << "this process holds it: there is no other instance";
}

TEST(SingleInstance, AnythingButTheRequestIsIgnored) {
    ScratchFolder folder;
    SingleInstance first(locationIn(folder.path()));
    ASSERT_EQ(first.acquire(), SingleInstance::Claim::acquired);
    QSignalSpy forward(&first, &SingleInstance::comeForwardRequested);
    for (const QByteArray& message :
         {QByteArray("hello\n"), QByteArray("come-forward"), QByteArray(4096, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(first.isListening() ? locationIn(folder.path()).socket : QString());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(message);
        socket.waitForBytesWritten(2000);
        QTest::qWait(200);
        socket.abort();
    }
    QTest::qWait(100);
    EXPECT_EQ(forward.count(), 0);
}

TEST(SingleInstance, TheLockAndSocketOfAnInstanceThatWasKilledDoNotBlockTheNext) {
    ScratchFolder folder;
    const SingleInstance::Location location = locationIn(folder.path());
    // What a killed instance leaves: its lock file, naming a process that is gone, and its socket.
    {
        QFile lock(location.lockFile);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(endedProcess()) + "\nlumenvale\n" +
                   QSysInfo::machineHostName().toUtf8() + "\n");
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(location.socket);
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<std::size_t>(socketPath.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(location.socket));

    EXPECT_FALSE(SingleInstance::runningInstance(location));
    SingleInstance next(location);
    EXPECT_EQ(next.acquire(), SingleInstance::Claim::acquired);
    EXPECT_TRUE(next.isListening());
}

// A lock that cannot be made is no other instance: the start must fail and say why, not quit as a duplicate.
TEST(SingleInstance, ALockFileThatCannotBeMadeIsAFailureThatSaysWhatAndWhere) {
    ScratchFolder scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    // The cache folder's place is taken by a file: nobody can make a folder there, root included.
    testing::writeFile(scratch.path() / "cache", "not a folder");
    const auto blocked = locationIn(scratch.path() / "cache" / "Lumenvale");
    SingleInstance instance(blocked);
    EXPECT_EQ(instance.acquire(), SingleInstance::Claim::failed);
    EXPECT_EQ(instance.failure(),
              "cannot create the instance lock file " + blocked.lockFile.toStdString() + ": Not a directory");
    EXPECT_FALSE(instance.isListening());

    // A folder this user may not write to, as a cache folder left behind by a run under sudo is.
    const fs::path readOnly = scratch.path() / "root-owned";
    fs::create_directories(readOnly);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
    const auto status = testing::runUnprivileged([&readOnly] {
        SingleInstance unprivileged(locationIn(readOnly));
        const bool failed = unprivileged.acquire() == SingleInstance::Claim::failed &&
                            unprivileged.failure().ends_with(": Permission denied");
        return failed ? 0 : 1;
    });
    ::chmod(readOnly.c_str(), 0755);
    if (status) {
        EXPECT_EQ(*status, 0) << "a folder that cannot be written to is a failure";
    }
    EXPECT_TRUE(fs::is_empty(readOnly));
}

// A file that names no live instance of ours, and that cannot be taken over, blocks the start with a
// failure that says to remove it.
TEST(SingleInstance, ALockNamingNoLiveInstanceThatCannotBeTakenOverIsAFailure) {
    ScratchFolder folder;
    const auto location = locationIn(folder.path());
    testing::writeFile(location.lockFile.toStdString(), "");
    SingleInstance instance(location);
    EXPECT_EQ(instance.acquire(), SingleInstance::Claim::failed);
    EXPECT_TRUE(
        instance.failure().ends_with("it names no running instance and cannot be taken over (remove it)"))
        << instance.failure();
}

// Fault mended: a start racing another one found the other's lock file made but its pid not yet written,
// took it for a failure and said to remove it (which could leave two instances). A lock file another start
// is still making is held, as it soon will be; one left behind that nobody makes is still a failure.
TEST(SingleInstance, ALockFileAnotherStartIsStillMakingIsHeld) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        bool madeLongAgo;  // else a moment ago
        bool lockedByItsMaker;
        // What the maker does 300 ms later, with the file's path; nothing when none.
        std::function<void(const fs::path&)> then;
        SingleInstance::Claim expected;
    };
    const auto writesOurPid = [](const fs::path& file) {
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        testing::writeFile(file, std::to_string(QCoreApplication::applicationPid()) + "\n" +
                                     program.toStdString() + "\n" +
                                     QSysInfo::machineHostName().toStdString() + "\n");
    };
    const auto givesUp = [](const fs::path& file) {
        fs::remove(file);
    };
    const Case cases[] = {
        {"made a moment ago, its pid written later", false, false, writesOurPid,
         SingleInstance::Claim::heldByAnother},
        {"made a moment ago, then given up", false, false, givesUp, SingleInstance::Claim::acquired},
        {"locked by its maker, which is still writing it a second later", true, true, nullptr,
         SingleInstance::Claim::heldByAnother},
        {"left behind: a second old and locked by nobody", true, false, nullptr,
         SingleInstance::Claim::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const auto location = locationIn(folder.path());
        const fs::path file = location.lockFile.toStdString();
        testing::writeFile(file, "");
        if (c.madeLongAgo) {
            fs::last_write_time(file, fs::file_time_type::clock::now() - 1min);
        }
        const int maker = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(maker, 0);
        if (c.lockedByItsMaker) {
            ASSERT_EQ(::flock(maker, LOCK_EX | LOCK_NB), 0);
        }
        std::jthread making([&] {
            if (c.then) {
                std::this_thread::sleep_for(300ms);
                c.then(file);
            }
        });

        SingleInstance instance(location);
        EXPECT_EQ(instance.acquire(), c.expected) << instance.failure();
        EXPECT_EQ(instance.isListening(), c.expected == SingleInstance::Claim::acquired);
        if (c.expected == SingleInstance::Claim::failed) {
            EXPECT_TRUE(instance.failure().ends_with("(remove it)")) << instance.failure();
        }
        making.join();
        ::close(maker);
    }
}

TEST(SingleInstance, LivesInThePrivateRuntimeFolderElseInTheCacheFolder) {
    ScratchFolder home;
    const fs::path runtime = home.path() / "runtime";
    const fs::path shared = home.path() / "shared";
    fs::create_directories(runtime);
    fs::create_directories(shared);
    ::chmod(runtime.c_str(), 0700);
    ::chmod(shared.c_str(), 0755);
    const fs::path cache = home.path() / "cache";
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.c_str());

    struct Case {
        const char* name;
        std::optional<std::string> runtimeDir;
        fs::path expectedFolder;
    };
    const Case cases[] = {
        {"a private runtime folder", runtime.string(), runtime},
        {"no runtime folder", std::nullopt, cache / "Lumenvale"},
        {"a runtime folder others can enter", shared.string(), cache / "Lumenvale"},
        {"a relative runtime folder", std::string("runtime"), cache / "Lumenvale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir);
        const auto location = SingleInstance::forCurrentUser();
        EXPECT_EQ(location.lockFile.toStdString(),
                  (c.expectedFolder / "com.veskari.Lumenvale.lock").string());
        EXPECT_EQ(location.socket.toStdString(),
                  (c.expectedFolder / "com.veskari.Lumenvale.socket").string());
    }
    EXPECT_EQ(testing::modeOf(cache / "Lumenvale"), 0700u);
}

}  // namespace
}  // namespace lumenvale
