/*
 * Tests of the live-install file system and process helpers against the real disk and real
 * processes: which image the program runs from, where its copy goes, how copying, permissions,
 * links and removal behave, and when a process counts as gone. The file-system tests work inside a
 * ScratchFolder, and the environment variables they need are set through ScopedEnvironment objects
 * that live only as long as the test.
 */
#include <QProcess>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "App/LiveDiskImageInstall.h"
#include "Platform/Process/RunningAppImage.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::ScratchFolder;

// This test program stands for the program inside the image: its folder is the image's mount.
TEST(LiveInstallFileSystem, TheImageIsTheOneThisProgramRunsFromAndTheCopyGoesToApplicationsAtHome) {
    ScratchFolder home;
    ScopedEnvironment homeVariable("HOME", home.path().c_str());
    LiveInstallFileSystem files;
    EXPECT_EQ(files.applicationsFolder(), home.path() / "Applications");

    const fs::path image = home.path() / "Downloads" / "Lumenvale.AppImage";
    testing::writeFile(image, "image", 0755);
    // APPDIR names this test binary's own folder, so the mount the variables point at is the
    // running program's and the image counts as ours; the next test shows the opposite case.
    const std::string ourMount = runningExecutable().parent_path().string();
    ScopedEnvironment imageVariable("APPIMAGE", image.c_str());
    ScopedEnvironment mountVariable("APPDIR", ourMount);
    EXPECT_EQ(files.runningImage(), image);
    EXPECT_TRUE(isRunningFromDiskImage(files));
}

// Started from a terminal that is itself an AppImage: its variables name the terminal's image and mount.
TEST(LiveInstallFileSystem, AnotherImagesVariablesOfferNoInstall) {
    ScratchFolder scratch;
    ScopedEnvironment homeVariable("HOME", scratch.path().c_str());
    const fs::path terminal = scratch.path() / "Terminal.AppImage";
    testing::writeFile(terminal, "another program", 0755);
    // The mount folder exists but is not this program's folder, so runningImage answers nothing
    // even though both variables name real paths.
    fs::create_directories(scratch.path() / ".mount_Termin");
    ScopedEnvironment imageVariable("APPIMAGE", terminal.c_str());
    ScopedEnvironment mountVariable("APPDIR", (scratch.path() / ".mount_Termin").c_str());
    LiveInstallFileSystem files;
    EXPECT_EQ(files.runningImage(), std::nullopt);
    EXPECT_FALSE(isRunningFromDiskImage(files));
}

TEST(LiveInstallFileSystem, CopiesIntoApplicationsMakingTheFolderAndTheCopyExecutable) {
    ScratchFolder scratch;
    // The space and the quotes in the names check that such paths are copied as given.
    const fs::path image = scratch.path() / "Down loads" / "Lumen \"vale\".AppImage";
    // Written 0644, not executable, so the later 0755 check shows that makeExecutable set the
    // execute bits.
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
    // The link now points at a path that does not exist: exists still reports it because the link
    // itself is there, and the check after remove uses symlink_status so the link, not its target,
    // is tested.
    fs::create_symlink(scratch.path() / "gone", link);
    EXPECT_TRUE(files.exists(link)) << "a dangling link is there to remove";
    EXPECT_EQ(files.remove(link), std::nullopt);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST(LiveInstallFileSystem, FailuresCarryTheSystemsDescription) {
    ScratchFolder scratch;
    LiveInstallFileSystem files;
    const fs::path folder = scratch.path() / "Lumenvale.AppImage";
    // The image path is a folder holding a file; remove refuses it and answers a non-empty
    // description instead of nothing, and the file inside stays.
    testing::writeFile(folder / "inside", "x");
    const auto removed = files.remove(folder);
    ASSERT_TRUE(removed.has_value()) << "a folder with files in it is not removed";
    EXPECT_FALSE(removed->empty());
    EXPECT_TRUE(fs::exists(folder / "inside"));

    // Copying from a missing source also answers a description rather than nullopt.
    const auto copied =
        files.copy(scratch.path() / "missing.AppImage", scratch.path() / "Applications" / "x");
    ASSERT_TRUE(copied.has_value());
    EXPECT_FALSE(copied->empty());
}

TEST(LiveInstallProcesses, AProcessThatEndedCountsAsGoneEvenBeforeItsParentCollectsIt) {
    // The child pauses until a signal arrives, so it is alive for the first isRunning check, and
    // requestTermination is what ends it.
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
    // WNOWAIT waits for the child's exit but leaves it unreaped, so the next check sees a zombie;
    // waitpid then reaps it for the check after.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(processes.isRunning(child));
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(processes.isRunning(child));
    EXPECT_FALSE(processes.isRunning(1)) << "never the init process";
}

}  // namespace
}  // namespace lumenvale
