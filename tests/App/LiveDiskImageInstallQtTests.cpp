#include <QProcess>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "App/LiveDiskImageInstall.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::ScratchFolder;

TEST(LiveInstallFileSystem, TheImageComesFromAnAbsoluteAppImageVariableAndTheCopyGoesToApplicationsAtHome) {
    ScratchFolder home;
    ScopedEnvironment homeVariable("HOME", home.path().c_str());
    LiveInstallFileSystem files;
    EXPECT_EQ(files.applicationsFolder(), home.path() / "Applications");

    const std::pair<std::optional<std::string>, std::optional<fs::path>> cases[] = {
        {std::nullopt, std::nullopt},
        {std::string(""), std::nullopt},
        {std::string("Lumenvale.AppImage"), std::nullopt},
        {std::string("/media/usb/Lumenvale.AppImage"), fs::path("/media/usb/Lumenvale.AppImage")},
    };
    for (const auto& [variable, expected] : cases) {
        SCOPED_TRACE(variable.value_or("<unset>"));
        ScopedEnvironment image("APPIMAGE", variable);
        EXPECT_EQ(files.runningImage(), expected);
    }
}

TEST(LiveInstallFileSystem, CopiesIntoApplicationsMakingTheFolderAndTheCopyExecutable) {
    ScratchFolder scratch;
    const fs::path image = scratch.path() / "Down loads" / "Lumen \"vale\".AppImage";
    testing::writeFile(image, "image v2", 0644);
    const fs::path destination = scratch.path() / "home" / "Applications" / image.filename();
    LiveInstallFileSystem files;

    EXPECT_FALSE(files.exists(destination));
    EXPECT_FALSE(files.isSameFile(image, destination)) << "a missing copy is not the image";
    EXPECT_EQ(files.copy(image, destination), std::nullopt);
    EXPECT_EQ(testing::readFile(destination), "image v2");
    files.makeExecutable(destination);
    EXPECT_EQ(testing::modeOf(destination), 0755u);

    const fs::path link = scratch.path() / "lumenvale";
    fs::create_symlink(destination, link);
    EXPECT_TRUE(files.isSameFile(link, destination));
    EXPECT_FALSE(files.isSameFile(image, destination)) << "equal bytes, different files";

    fs::remove(link);
    fs::create_symlink(scratch.path() / "gone", link);
    EXPECT_TRUE(files.exists(link)) << "a dangling link is there to remove";
    EXPECT_EQ(files.remove(link), std::nullopt);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST(LiveInstallFileSystem, FailuresCarryTheSystemsDescription) {
    ScratchFolder scratch;
    LiveInstallFileSystem files;
    const fs::path folder = scratch.path() / "Lumenvale.AppImage";
    testing::writeFile(folder / "inside", "x");
    const auto removed = files.remove(folder);
    ASSERT_TRUE(removed.has_value()) << "a folder with files in it is not removed";
    EXPECT_FALSE(removed->empty());
    EXPECT_TRUE(fs::exists(folder / "inside"));

    const auto copied =
        files.copy(scratch.path() / "missing.AppImage", scratch.path() / "Applications" / "x");
    ASSERT_TRUE(copied.has_value());
    EXPECT_FALSE(copied->empty());
}

TEST(LiveInstallProcesses, AProcessThatEndedCountsAsGoneEvenBeforeItsParentCollectsIt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    LiveInstallProcesses processes;
    EXPECT_TRUE(processes.isRunning(child));
    processes.requestTermination(child);
    // Not collected yet: a zombie.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(processes.isRunning(child));
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(processes.isRunning(child));
    EXPECT_FALSE(processes.isRunning(1)) << "never the init process";
}

}  // namespace
}  // namespace lumenvale
