/*
 * Tests the launch-at-login client, which writes, reads and removes a desktop autostart entry
 * under the user's config folder, together with the AutostartEntry reader and the DesktopEntryExec
 * quoting it relies on. The fixture points XDG_CONFIG_HOME, APPIMAGE and APPDIR into a scratch
 * home before the live client is made. The client tests check what lands in the file, which
 * program its Exec line starts, the fallback to HOME when no config home is set, and that a failed
 * write ends as one error log. The parameterised suites pin which hand-written entries read as
 * enabled and how program paths are quoted and read back.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Autostart/AutostartEntry.h"
#include "Platform/Autostart/DesktopEntryExec.h"
#include "Platform/Autostart/LiveLaunchAtLoginClient.h"
#include "Platform/Process/RunningAppImage.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

using testing::LogCapture;
using testing::ScopedEnvironment;
using testing::ScratchFolder;

// Reads the whole file through its stream buffer; a file that cannot be opened inserts nothing, so
// the result is an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The parent folders are made first because the scratch home starts empty; the temporary stream
// writes and closes at the end of the statement.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The value of `key` in the file's lines, or "" when absent.
std::string keyOf(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // A starts-with test on each line, so the first match wins, no blanks may stand around
        // "=", and groups are ignored; with key "Exec", the line "Exec=/usr/bin/x" gives
        // "/usr/bin/x", read from offset 5.
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

// A private config home, as the session would give it, for one test, and this program run from an
// AppImage: the image is a file and the program's folder stands for the image's mount.
class LaunchAtLogin : public ::testing::Test {
protected:
    // Members are built in declaration order before this body runs, so imagePath is already set
    // when the image file is written.
    LaunchAtLogin() { testing::writeFile(imagePath, "image", 0755); }

    ScratchFolder home;
    // Declared after home because it reads home's path; all the variables are set before client is
    // made, by the same declaration order.
    ScopedEnvironment config{"XDG_CONFIG_HOME", (home.path() / "config").string()};
    std::filesystem::path imagePath = home.path() / "opt" / "lumenvale.AppImage";
    ScopedEnvironment image{"APPIMAGE", imagePath.string()};
    ScopedEnvironment mount{"APPDIR", runningExecutable().parent_path().string()};
    std::filesystem::path entry = home.path() / "config" / "autostart" / "lumenvale.desktop";
    LaunchAtLoginClient client = makeLiveLaunchAtLoginClient();
    LogCapture logs;
};

TEST_F(LaunchAtLogin, EnableWritesAnAutostartEntryForThisProgramAndDisableRemovesIt) {
    EXPECT_FALSE(client.isEnabled());
    client.setEnabled(true);

    ASSERT_TRUE(std::filesystem::exists(entry));
    const std::string text = readFile(entry);
    // rfind from position 0 is a starts-with check, so the group header must be the very first
    // line.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_EQ(keyOf(text, "Type"), "Application");
    EXPECT_EQ(keyOf(text, "Name"), "Lumenvale");
    EXPECT_EQ(keyOf(text, "X-GNOME-Autostart-enabled"), "true");
    // Exactly one argument, the image file itself, not the folder APPDIR names.
    EXPECT_EQ(DesktopEntryExec::parse(keyOf(text, "Exec")),
              std::optional<std::vector<std::string>>({imagePath.string()}));
    EXPECT_TRUE(client.isEnabled());
    // Written through a temporary file that is gone afterwards.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1);

    client.setEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(client.isEnabled());
    client.setEnabled(false);  // already off: nothing to report
    // Nothing was logged across the whole enable, disable and repeated disable.
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

TEST_F(LaunchAtLogin, WithoutAConfigHomeTheEntryGoesUnderDotConfig) {
    // These override the fixture's variables here: XDG_CONFIG_HOME is unset and HOME points at the
    // scratch home.
    ScopedEnvironment noConfig("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironment homeDir("HOME", home.path().string());
    client.setEnabled(true);
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".config" / "autostart" / "lumenvale.desktop"));
    EXPECT_TRUE(client.isEnabled());
}

TEST_F(LaunchAtLogin, WithoutAnAppImageOfItsOwnTheRunningExecutableIsStarted) {
    // No image at all, and the variables another image's terminal passes on (its file, its mount).
    const std::filesystem::path terminal = home.path() / "Terminal.AppImage";
    testing::writeFile(terminal, "another program", 0755);
    std::filesystem::create_directories(home.path() / ".mount_Termin");
    // Two cases: neither variable set, and both naming a different image whose mount folder is not
    // this program's folder.
    const std::pair<std::optional<std::string>, std::optional<std::string>> starts[] = {
        {std::nullopt, std::nullopt},
        {terminal.string(), (home.path() / ".mount_Termin").string()},
    };
    for (const auto& [imageVariable, mountVariable] : starts) {
        SCOPED_TRACE(imageVariable.value_or("no APPIMAGE"));
        image.set(imageVariable ? imageVariable->c_str() : nullptr);
        mount.set(mountVariable ? mountVariable->c_str() : nullptr);
        // The second case enables again over the entry the first case wrote.
        client.setEnabled(true);
        const auto exec = DesktopEntryExec::parse(keyOf(readFile(entry), "Exec"));
        // Asserted before front() is read: the Exec line must parse and hold a single argument.
        ASSERT_TRUE(exec && exec->size() == 1);
        // equivalent compares the files themselves, so the written path only has to reach the same
        // executable that /proc/self/exe links to.
        EXPECT_TRUE(std::filesystem::equivalent(exec->front(), "/proc/self/exe")) << exec->front();
        EXPECT_TRUE(client.isEnabled());
    }
}

TEST_F(LaunchAtLogin, AFailedWriteIsLoggedAndSwallowed) {
    // The config home is a regular file, so no folder can be made under it.
    writeFile(home.path() / "config", "not a folder");
    // Making config/autostart fails because config is a file; setEnabled must still return
    // normally, leave the entry off and log exactly once.
    client.setEnabled(true);
    EXPECT_FALSE(client.isEnabled());
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u) << logs;
    EXPECT_EQ(lines[0].level, FileLogLevel::error);
    EXPECT_EQ(lines[0].message.rfind("Failed to set launch at login: ", 0), 0u) << lines[0].message;
}

struct EntryCase {
    const char* name;
    std::string text;
    bool enabled;
};

// The cases pin these rules for the program /opt/Lumenvale/lumenvale: only keys in the [Desktop
// Entry] group count; the first Exec argument must be that program, with extra arguments allowed;
// Hidden=true or X-GNOME-Autostart-enabled=false turns the entry off; blanks around "=" and
// comment lines are accepted; a missing Exec, or one that cannot be parsed, reads as off.
class AutostartEntryState : public ::testing::TestWithParam<EntryCase> {};

TEST_P(AutostartEntryState, ReadsWhatTheSessionWillDo) {
    ScratchFolder folder;
    const auto file = folder.path() / "lumenvale.desktop";
    writeFile(file, GetParam().text);
    EXPECT_EQ(AutostartEntry(file, "/opt/Lumenvale/lumenvale").isEnabled(), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, AutostartEntryState,
    ::testing::Values(
        EntryCase{"OursAsWritten", AutostartEntry::contents("/opt/Lumenvale/lumenvale"), true},
        EntryCase{"HiddenIsOff", AutostartEntry::contents("/opt/Lumenvale/lumenvale") + "Hidden=true\n",
                  false},
        EntryCase{
            "SwitchedOffInTheDesktopSettings",
            "[Desktop "
            "Entry]\nType=Application\nExec=/opt/Lumenvale/lumenvale\nX-GNOME-Autostart-enabled=false\n",
            false},
        EntryCase{"SpacesAroundEqualsAndComments",
                  "# written by hand\n[Desktop Entry]\nType = Application\nExec = /opt/Lumenvale/lumenvale\n"
                  "Hidden = false\n",
                  true},
        EntryCase{"WithArguments", "[Desktop Entry]\nExec=/opt/Lumenvale/lumenvale --quiet\n", true},
        EntryCase{"AnotherCopyOfTheApp", "[Desktop Entry]\nExec=/home/me/Downloads/lumenvale\n", false},
        EntryCase{"NoExec", "[Desktop Entry]\nType=Application\nName=Lumenvale\n", false},
        EntryCase{"KeysOfAnotherGroupDoNotCount",
                  "[Desktop Entry]\nType=Application\n[Desktop Action Lock]\nExec=/opt/Lumenvale/lumenvale\n",
                  false},
        EntryCase{"HiddenInAnotherGroupDoesNotCount",
                  "[Desktop Entry]\nExec=/opt/Lumenvale/lumenvale\n[Desktop Action Lock]\nHidden=true\n",
                  true},
        EntryCase{"UnterminatedQuote", "[Desktop Entry]\nExec=\"/opt/Lumenvale/lumenvale\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutostartEntryFile, AMissingFileIsOff) {
    ScratchFolder folder;
    EXPECT_FALSE(AutostartEntry(folder.path() / "lumenvale.desktop", "/opt/x").isEnabled());
}

struct ExecCase {
    const char* name;
    std::string program;
    std::string exec;  // as it stands in the file
};

// The expected text is what the file holds, so two escaping layers stack: Exec quoting backslashes
// a quote, backslash, dollar or backtick inside double quotes, and desktop-entry string escaping
// then doubles every backslash.
class ExecLine : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecLine, QuotesPerTheDesktopEntryRulesAndReadsBack) {
    EXPECT_EQ(DesktopEntryExec::format({GetParam().program}), GetParam().exec);
    EXPECT_EQ(DesktopEntryExec::parse(GetParam().exec),
              std::optional<std::vector<std::string>>({GetParam().program}));
}

// In Backslash, the single backslash of /opt/a\b becomes two under Exec quoting and four in the
// file; Percent stays unquoted with its % doubled; blanks, a single quote, a semicolon or a tilde
// only add the double quotes.
INSTANTIATE_TEST_SUITE_P(
    Platform, ExecLine,
    ::testing::Values(ExecCase{"Plain", "/usr/bin/lumenvale", "/usr/bin/lumenvale"},
                      ExecCase{"Blanks", "/opt/My Apps/lumenvale", "\"/opt/My Apps/lumenvale\""},
                      ExecCase{"DoubleQuote", "/opt/a\"b/lumenvale", "\"/opt/a\\\\\"b/lumenvale\""},
                      ExecCase{"Backslash", "/opt/a\\b/lumenvale", "\"/opt/a\\\\\\\\b/lumenvale\""},
                      ExecCase{"Dollar", "/opt/$HOME/lumenvale", "\"/opt/\\\\$HOME/lumenvale\""},
                      ExecCase{"Backtick", "/opt/`id`/lumenvale", "\"/opt/\\\\`id\\\\`/lumenvale\""},
                      ExecCase{"Percent", "/opt/100%/lumenvale", "/opt/100%%/lumenvale"},
                      ExecCase{"SingleQuoteAndSemicolon", "/opt/it's;here/x", "\"/opt/it's;here/x\""},
                      ExecCase{"Tilde", "/opt/~x/lumenvale", "\"/opt/~x/lumenvale\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExecLine, KeepsArgumentsApart) {
    const std::vector<std::string> arguments{"/opt/My Apps/lumenvale", "--flag", "a \"b\" c"};
    EXPECT_EQ(DesktopEntryExec::parse(DesktopEntryExec::format(arguments)), arguments);
    // Outside quotes, \s is unescaped to a blank before the line is split, so x\sy gives the two
    // arguments x and y; runs of blanks separate arguments, and the four backslashes inside quotes
    // come back as one.
    EXPECT_EQ(DesktopEntryExec::parse("\"/opt/a\\\\\\\\b\"   x\\sy"),
              std::optional<std::vector<std::string>>({"/opt/a\\b", "x", "y"}));
}

// The whole way through the live client with a path that needs every escape.
TEST_F(LaunchAtLogin, AnAwkwardAppImagePathRoundTrips) {
    // Quotes, a dollar, backticks, a backslash, a percent and blanks, so every escape rule above
    // applies within one path.
    const std::string awkward =
        (home.path() / "My \"Apps\"" / "$x `y` \\z 100%" / "Lumen vale.AppImage").string();
    testing::writeFile(awkward, "image", 0755);
    // APPDIR still names this program's folder, and the Exec line is expected to name this image.
    image.set(awkward.c_str());
    client.setEnabled(true);
    EXPECT_EQ(DesktopEntryExec::parse(keyOf(readFile(entry), "Exec")),
              std::optional<std::vector<std::string>>({awkward}));
    EXPECT_TRUE(client.isEnabled());
}

}  // namespace
}  // namespace lumenvale
