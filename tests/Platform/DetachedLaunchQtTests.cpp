/*
 * Tests launchDetached, which starts a program after a delay so that it is not this process's
 * child, with chosen variables removed from its environment. A shell script writes what it
 * received to a report file, and the test polls for that file with Qt's event-handling wait. A
 * second test checks that an empty argument list or an empty program name is refused.
 */
#include <QCoreApplication>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Process/DetachedLaunch.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::ScratchFolder;

// getline drops each newline, and a trailing newline adds no empty last line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(DetachedLaunch, StartsTheProgramUnderItsExactNameLaterDetachedAndWithoutTheDroppedVariables) {
    ScratchFolder folder;
    // A name a shell would take apart: blanks, quotes, a command substitution, a glob.
    const fs::path program = folder.path() / "Lumen vale \"beta\" $(touch pwned) it's *.AppImage";
    const fs::path report = folder.path() / "report";
    // The script reports its own path, argument count, APPIMAGE and KEPT (or "unset") and its
    // parent's pid, writing to a .tmp file and renaming it so the wait below never sees half a
    // report.
    testing::writeFile(
        program,
        "#!/bin/sh\n"
        "printf '%s\\n' \"$0\" \"$#\" \"${APPIMAGE-unset}\" \"${KEPT-unset}\" \"$PPID\" > \"$REPORT.tmp\"\n"
        "mv \"$REPORT.tmp\" \"$REPORT\"\n",
        0700);
    ScopedEnvironment image("APPIMAGE", "/old/Lumenvale.AppImage");
    ScopedEnvironment kept("KEPT", "yes");
    ScopedEnvironment where("REPORT", report.c_str());

    // Starts after 300 ms, with APPIMAGE dropped from the new program's environment.
    ASSERT_TRUE(launchDetached({program.string()}, 300ms, {"APPIMAGE"}));
    EXPECT_FALSE(fs::exists(report)) << "the program waits for the delay";
    // qWaitFor keeps handling events while it polls, for at most 10000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(report); }, 10000)) << "the program never ran";

    const auto lines = linesOf(testing::readFile(report).value_or(""));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], program.string());
    EXPECT_EQ(lines[1], "0") << "no arguments were added";
    EXPECT_EQ(lines[2], "unset");
    EXPECT_EQ(lines[3], "yes");
    EXPECT_NE(lines[4], std::to_string(QCoreApplication::applicationPid())) << "it is not our child";
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned")) << "no shell saw the name";
}

TEST(DetachedLaunch, NothingToStartIsRefused) {
    EXPECT_FALSE(launchDetached({}, 0ms));
    EXPECT_FALSE(launchDetached({""}, 0ms));
}

}  // namespace
}  // namespace lumenvale
