/*
 * Tests for the flow that installs or updates the app's disk image copy in the applications
 * folder. They run against FakeSystem, a single object that acts as file system, process control
 * and alerts at once. Each fake call adds an event stamped with a virtual clock that only sleep
 * advances, so a test can compare the exact ordered event list and read every wait from the
 * stamps. The fixture sets English so alert titles match literal strings, and it starts the app
 * from an image in Downloads. run() drives the whole flow and then requires exit status 0 and no
 * log lines.
 */
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/DiskImageInstallFlow.h"
#include "Services/LocalizationManager.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A system for the flow: files that exist, processes that may ignore a polite request, alerts answered
// from a script, and virtual time. Everything the flow does lands in `events`, stamped with that time.
class FakeSystem final : public InstallFileSystem, public InstallProcesses, public InstallAlerts {
public:
    // InstallFileSystem
    std::optional<fs::path> runningImage() const override { return image; }
    fs::path applicationsFolder() const override { return applications; }
    // True only if both paths are in files and are either equal or listed in aliases in either
    // order. For example, with aliases {image, copy}, isSameFile(copy, image) is true, but only
    // once the copy has been inserted into files.
    bool isSameFile(const fs::path& a, const fs::path& b) const override {
        return files.count(a) && files.count(b) && (a == b || aliases.count({a, b}) || aliases.count({b, a}));
    }
    bool exists(const fs::path& path) const override { return files.count(path) > 0; }
    // The call is recorded before the scripted error is checked, so a failing remove still shows
    // up as a step. On error the file stays in files.
    std::optional<std::string> remove(const fs::path& path) override {
        record("remove " + path.string());
        if (removeError) {
            return removeError;
        }
        files.erase(path);
        return std::nullopt;
    }
    // On a scripted error the destination is not added, so nothing looks installed. Otherwise `to`
    // becomes an existing file.
    std::optional<std::string> copy(const fs::path& from, const fs::path& to) override {
        record("copy " + from.string() + " -> " + to.string());
        if (copyError) {
            return copyError;
        }
        files.insert(to);
        return std::nullopt;
    }
    void makeExecutable(const fs::path& path) override { record("chmod +x " + path.string()); }

    // InstallProcesses
    std::vector<int> otherInstances() override { return others; }
    // A pid listed in ignoresTermination stays in running, which is how a test makes the flow need
    // forceTermination.
    void requestTermination(int pid) override {
        record("terminate " + std::to_string(pid));
        if (!ignoresTermination.count(pid)) {
            running.erase(pid);
        }
    }
    bool isRunning(int pid) override { return running.count(pid) > 0; }
    void forceTermination(int pid) override {
        record("kill " + std::to_string(pid));
        running.erase(pid);
    }
    // There is no real wait: only the virtual clock moves, so later events carry the summed
    // delays, e.g. 1000 ms then 500 ms gives the 1500ms stamps.
    void sleep(std::chrono::milliseconds duration) override { now += duration; }
    // The argument vector is kept as given, so tests can check that the path reaches the launch as
    // one untouched argument.
    void launchDetached(const std::vector<std::string>& arguments, std::chrono::milliseconds delay) override {
        record("launch after " + std::to_string(delay.count()) + "ms");
        launches.push_back(arguments);
    }
    // Only records the status; the flow returns normally and the test goes on to inspect what
    // happened.
    void exit(int status) override {
        record("exit " + std::to_string(status));
        exitStatus = status;
    }

    // InstallAlerts
    int show(const InstallAlert& alert) override {
        record("alert " + alert.title);
        shown.push_back(alert);
        const std::size_t index = shown.size() - 1;
        return index < answers.size() ? answers[index] : 0;
    }

    // The same object serves all three roles, so every event lands in one shared list.
    DiskImageInstallServices services() { return {*this, *this, *this}; }

    // Left empty to mean the app was not started from an image.
    std::optional<fs::path> image;
    fs::path applications = "/home/ada/Applications";
    // The paths that exist; exists, isSameFile, remove and copy all read or change this set.
    std::set<fs::path> files;
    std::set<std::pair<fs::path, fs::path>> aliases;
    std::vector<int> others;
    std::set<int> running;
    std::set<int> ignoresTermination;
    std::optional<std::string> removeError;
    std::optional<std::string> copyError;
    std::vector<int> answers;

    std::chrono::milliseconds now{0};
    std::vector<std::string> events;
    std::vector<InstallAlert> shown;
    std::vector<std::vector<std::string>> launches;
    std::optional<int> exitStatus;

private:
    // Prefixes each event with the current virtual time, e.g. "1500ms remove ...".
    void record(const std::string& what) { events.push_back(std::to_string(now.count()) + "ms " + what); }
};

class DiskImageInstall : public ::testing::Test {
protected:
    // The image path is added to files so it exists, which isSameFile requires.
    void SetUp() override {
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        system.image = "/home/ada/Downloads/Lumenvale.AppImage";
        system.files.insert(*system.image);
    }

    // Shared by tests that expect a clean run: status 0 and no logged line.
    void run() {
        runDiskImageInstallFlow(system.services());
        EXPECT_EQ(system.exitStatus, 0) << "every path ends with status 0";
        EXPECT_TRUE(logs.lines().empty()) << logs;
    }

    testing::LogCapture logs;
    FakeSystem system;
    const std::string destination = "/home/ada/Applications/Lumenvale.AppImage";
};

TEST_F(DiskImageInstall, AnImageStartIsOneThatIsNotAlreadyTheCopyInApplications) {
    struct Case {
        const char* name;
        std::optional<fs::path> image;
        bool copyExists;
        bool copyIsTheImage;
        bool expected;
    };
    const Case cases[] = {
        {"not started from an image", std::nullopt, false, false, false},
        {"an image in Downloads", fs::path("/home/ada/Downloads/Lumenvale.AppImage"), false, false, true},
        {"an image in Downloads with an older copy installed",
         fs::path("/home/ada/Downloads/Lumenvale.AppImage"), true, false, true},
        {"the copy in Applications itself", fs::path("/home/ada/Applications/Lumenvale.AppImage"), true, true,
         false},
        {"the copy reached through a link elsewhere", fs::path("/home/ada/bin/lumenvale"), true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem s;
        s.image = c.image;
        if (c.image) {
            s.files.insert(*c.image);
        }
        // The copy would sit in the applications folder under the image's file name. With no image
        // the name "x" is used, and that case adds no copy.
        const fs::path copy = s.applications / (c.image ? c.image->filename() : fs::path("x"));
        if (c.copyExists) {
            s.files.insert(copy);
        }
        // An alias makes isSameFile treat the image and the copy as one file, so the start counts
        // as the installed copy and expected is false, even for a path outside Applications.
        if (c.copyIsTheImage && c.image) {
            s.aliases.insert({*c.image, copy});
        }
        EXPECT_EQ(isRunningFromDiskImage(s), c.expected);
    }
}

// No other instance and no existing copy makes this an install: there is no termination, no remove
// and no sleep, and every stamp stays at 0ms.
TEST_F(DiskImageInstall, AMoveCopiesMakesExecutableSaysSoAndStartsTheCopyASecondLater) {
    run();
    EXPECT_EQ(system.events, (std::vector<std::string>{
                                 "0ms alert Install Lumenvale in Your Applications Folder?",
                                 "0ms copy /home/ada/Downloads/Lumenvale.AppImage -> " + destination,
                                 "0ms chmod +x " + destination,
                                 "0ms alert Installation Complete",
                                 "0ms launch after 1000ms",
                                 "0ms exit 0",
                             }));
    ASSERT_EQ(system.shown.size(), 2u);
    EXPECT_EQ(system.shown[0].style, InstallAlert::Style::warning);
    EXPECT_EQ(system.shown[0].buttons, (std::vector<std::string>{"Copy to Applications", "Quit"}));
    EXPECT_EQ(system.shown[1].style, InstallAlert::Style::informational);
    EXPECT_EQ(system.shown[1].message, localized("dmg.moveSuccess.message"));
    EXPECT_EQ(system.shown[1].buttons, (std::vector<std::string>{"Open Lumenvale"}));
    // One launch, with the copy's path as its only argument.
    EXPECT_EQ(system.launches, (std::vector<std::vector<std::string>>{{destination}}));
}

// Both pids are asked to stop at 0 ms, and the flow waits 1000 ms. It then kills 42, which is
// still running, waits 500 ms more, and replaces the copy at 1500 ms.
TEST_F(DiskImageInstall, AnUpdateStopsTheRunningInstanceAndKillsTheOneThatIgnoresTheRequest) {
    system.others = {41, 42};
    system.running = {41, 42};
    system.ignoresTermination = {42};
    system.files.insert(destination);
    run();
    EXPECT_EQ(system.events, (std::vector<std::string>{
                                 "0ms alert Update Lumenvale?",
                                 "0ms terminate 41",
                                 "0ms terminate 42",
                                 "1000ms kill 42",
                                 "1500ms remove " + destination,
                                 "1500ms copy /home/ada/Downloads/Lumenvale.AppImage -> " + destination,
                                 "1500ms chmod +x " + destination,
                                 "1500ms alert Update Complete",
                                 "1500ms launch after 1000ms",
                                 "1500ms exit 0",
                             }));
    EXPECT_EQ(system.shown[0].buttons, (std::vector<std::string>{"Update", "Cancel"}));
    EXPECT_EQ(system.shown[1].message, localized("dmg.updateSuccess.message"));
}

// Either a running instance or an existing copy alone is enough to make this an update. The sleeps
// follow the termination requests whether or not anything is killed.
TEST_F(DiskImageInstall, ARunningInstanceAloneMakesItAnUpdateAndAnOldCopyAloneNeedsNoWait) {
    system.others = {7};
    system.running = {7};
    run();
    EXPECT_EQ(system.shown.front().title, "Update Lumenvale?");
    EXPECT_EQ(system.events[1], "0ms terminate 7");
    EXPECT_EQ(system.events[2], "1500ms copy /home/ada/Downloads/Lumenvale.AppImage -> " + destination)
        << "sleeps 1.0 s and 0.5 s; nobody needed killing";

    FakeSystem copyOnly;
    copyOnly.image = system.image;
    copyOnly.files = {*system.image, destination};
    // copyOnly has no other instances, so the flow skips termination and both sleeps and goes
    // straight to removing the old copy at 0 ms.
    runDiskImageInstallFlow(copyOnly.services());
    EXPECT_EQ(copyOnly.shown.front().title, "Update Lumenvale?");
    EXPECT_EQ(copyOnly.events[1], "0ms remove " + destination) << "no instance: no termination, no sleep";
}

// Answers 1 and -1 both decline: only the first alert and exit 0 appear, and instance 9 is never
// asked to stop.
TEST_F(DiskImageInstall, DecliningChangesNothing) {
    for (int answer : {1, -1}) {
        SCOPED_TRACE(answer);
        FakeSystem s;
        s.image = system.image;
        s.files = {*system.image};
        s.others = {9};
        s.running = {9};
        s.answers = {answer};
        runDiskImageInstallFlow(s.services());
        EXPECT_EQ(s.events, (std::vector<std::string>{"0ms alert Update Lumenvale?", "0ms exit 0"}));
    }
}

// After a failed remove or copy, the flow shows a critical alert with the error text and exits
// without making the file executable or launching.
TEST_F(DiskImageInstall, ACopyThatCannotBeRemovedOrMadeEndsWithTheFailureAlertAndNoRelaunch) {
    struct Case {
        const char* name;
        bool oldCopy;
        std::optional<std::string> removeError;
        std::optional<std::string> copyError;
        std::string failedStep;
    };
    const Case cases[] = {
        {"the old copy cannot be removed", true, "Permission denied", std::nullopt, "remove " + destination},
        {"the copy fails", false, std::nullopt, "No space left on device",
         "copy /home/ada/Downloads/Lumenvale.AppImage -> " + destination},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem s;
        s.image = system.image;
        s.files = {*system.image};
        if (c.oldCopy) {
            s.files.insert(destination);
        }
        s.removeError = c.removeError;
        s.copyError = c.copyError;
        runDiskImageInstallFlow(s.services());
        // Exactly one of the two errors is set in each case.
        const std::string error = c.removeError ? *c.removeError : *c.copyError;
        ASSERT_EQ(s.shown.size(), 2u);
        EXPECT_EQ(s.shown[1].style, InstallAlert::Style::critical);
        EXPECT_EQ(s.shown[1].title, "Installation Failed");
        EXPECT_EQ(s.shown[1].message, localizedFormat("dmg.copyFailed.message", error));
        EXPECT_NE(s.shown[1].message.find(error), std::string::npos);
        EXPECT_EQ(s.shown[1].buttons, (std::vector<std::string>{"OK"}));
        // The first event is taken from the run itself because its title depends on the case: an
        // old copy makes it the update alert, and no copy makes it the install alert.
        EXPECT_EQ(s.events, (std::vector<std::string>{s.events[0], "0ms " + c.failedStep,
                                                      "0ms alert Installation Failed", "0ms exit 0"}));
        EXPECT_TRUE(s.launches.empty());
    }
}

// A file name with blanks, quotes and shell characters, in a folder whose name has a blank, must
// come through unchanged in both the copy and the launch.
TEST_F(DiskImageInstall, AFileNameWithBlanksQuotesAndShellCharactersIsCopiedAndStartedExactly) {
    const std::string name = "Lumen vale \"beta\" 'x' $(rm -rf ~); `id` & *.AppImage";
    system.image = fs::path("/home/ada/My Downloads") / name;
    system.files = {*system.image};
    run();
    const std::string copy = "/home/ada/Applications/" + name;
    EXPECT_EQ(system.events[1], "0ms copy /home/ada/My Downloads/" + name + " -> " + copy);
    EXPECT_EQ(system.launches, (std::vector<std::vector<std::string>>{{copy}}))
        << "one argument, the path as it is: no shell ever sees it";
}

}  // namespace
}  // namespace lumenvale
