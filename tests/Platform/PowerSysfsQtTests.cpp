/*
 * Tests readBacklight and detectExternalDisplay against temporary folders built by FakeSysfs, plus
 * the helpers clampBrightness and shortestDecimal. device() writes the type, brightness and
 * max_brightness files of one backlight, and merged() joins several into one tree. readBacklight
 * reports failure as a negative errno, and each case table pairs a layout with the device chosen,
 * the error or the display answer expected.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "Platform/Power/Backlight.h"
#include "Platform/Power/ExternalDisplay.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;

// A throwaway folder laid out like a sysfs class: {"intel_backlight/type": "raw", …}.
class FakeSysfs {
public:
    explicit FakeSysfs(const std::map<std::string, std::string>& files) {
        // mkdtemp fills in the XXXXXX in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/lumenvale-sysfs-XXXXXX";
        root_ = ::mkdtemp(pattern);
        for (const auto& [path, content] : files) {
            fs::create_directories((root_ / path).parent_path());
            // Each value gets a trailing newline, as sysfs attribute files have.
            std::ofstream(root_ / path) << content << "\n";
        }
    }
    // Removes the whole tree, so every case starts from an empty folder.
    ~FakeSysfs() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

std::map<std::string, std::string> device(const std::string& name, const std::string& type, int brightness,
                                          int maximum) {
    return {{name + "/type", type},
            {name + "/brightness", std::to_string(brightness)},
            {name + "/max_brightness", std::to_string(maximum)}};
}

// On a repeated path the first part's content wins, since insert skips keys already present.
std::map<std::string, std::string> merged(std::initializer_list<std::map<std::string, std::string>> parts) {
    std::map<std::string, std::string> all;
    for (const auto& part : parts) {
        all.insert(part.begin(), part.end());
    }
    return all;
}

TEST(Backlight, PicksFirmwareThenPlatformThenRawThenByName) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string chosen;
    };
    // Firmware, then platform, then raw; among equal types the name decides ("a_raw" over
    // "b_raw"), and a type such as "led" is never taken as a backlight.
    const Case cases[] = {
        {"firmware beats raw",
         merged({device("intel_backlight", "raw", 10, 100), device("acpi_video0", "firmware", 5, 10)}),
         "acpi_video0"},
        {"platform beats raw",
         merged({device("amdgpu_bl0", "raw", 10, 100), device("thinkpad_screen", "platform", 3, 15)}),
         "thinkpad_screen"},
        {"same type: by name", merged({device("b_raw", "raw", 1, 2), device("a_raw", "raw", 1, 4)}), "a_raw"},
        {"unknown types are not backlights",
         merged({device("odd", "led", 1, 2), device("intel_backlight", "raw", 1, 2)}), "intel_backlight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSysfs sysfs(c.files);
        auto read = readBacklight(sysfs.root());
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read.value().name, c.chosen);
    }
}

TEST(Backlight, ReadsTheLevelAndMapsLevelsToRawSteps) {
    FakeSysfs sysfs(device("intel_backlight", "raw", 120, 255));
    auto read = readBacklight(sysfs.root());
    ASSERT_TRUE(read.ok());
    // Level is brightness over maximum: 120/255. rawValue maps 0 to 0 and 1 to 255; 0.5 gives
    // 127.5, expected as 128.
    EXPECT_FLOAT_EQ(read.value().level(), 120.0f / 255.0f);
    EXPECT_EQ(read.value().rawValue(0.0f), 0u);
    EXPECT_EQ(read.value().rawValue(1.0f), 255u);
    EXPECT_EQ(read.value().rawValue(0.5f), 128u);
}

TEST(Backlight, ReportsWhyNothingCouldBeRead) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        int error;
    };
    // A missing device, a non-backlight only or a missing brightness file gives -ENOENT; a zero
    // maximum or unreadable text gives -EINVAL.
    const Case cases[] = {
        {"no device", {}, -ENOENT},
        {"only a non-backlight", device("odd", "led", 1, 2), -ENOENT},
        {"no brightness file",
         {{"acpi_video0/type", "firmware"}, {"acpi_video0/max_brightness", "10"}},
         -ENOENT},
        {"zero maximum", device("acpi_video0", "firmware", 0, 0), -EINVAL},
        {"garbage",
         {{"acpi_video0/type", "firmware"},
          {"acpi_video0/brightness", "bright"},
          {"acpi_video0/max_brightness", "10"}},
         -EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSysfs sysfs(c.files);
        auto read = readBacklight(sysfs.root());
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), c.error);
    }
    // A root that does not exist is also -ENOENT.
    EXPECT_EQ(readBacklight("/nonexistent/backlight").error(), -ENOENT);
}

TEST(Backlight, ClampsAndPrintsValuesAsTheLogShowsThem) {
    // Values clamp into [0, 1], and NaN is expected to become 1.0.
    const std::pair<float, float> clamps[] = {{1.3f, 1.0f}, {-0.2f, 0.0f}, {NAN, 1.0f}, {0.25f, 0.25f}};
    for (const auto& [argument, clamped] : clamps) {
        EXPECT_EQ(clampBrightness(argument), clamped) << argument;
    }
    // The shortest decimal text: 1.0 prints as "1", and 0.1 and 0.7 print as written rather than
    // with float noise.
    const std::pair<float, const char*> texts[] = {
        {0.5f, "0.5"}, {1.0f, "1"}, {0.0f, "0"}, {0.1f, "0.1"}, {0.7f, "0.7"}};
    for (const auto& [value, text] : texts) {
        EXPECT_EQ(shortestDecimal(value), text);
    }
}

TEST(ExternalDisplay, CountsOnlyConnectedConnectorsThatAreNotBuiltIn) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        bool external;
    };
    // Connectors are card<N>-<type>-<M> folders with a status file; eDP, LVDS and DSI count as
    // built-in panels, a connector counts only when "connected", and a bare card folder is not a
    // connector.
    const Case cases[] = {
        {"laptop panel only",
         {{"card0-eDP-1/status", "connected"}, {"card0-HDMI-A-1/status", "disconnected"}},
         false},
        {"monitor plugged in",
         {{"card0-eDP-1/status", "connected"}, {"card0-HDMI-A-1/status", "connected"}},
         true},
        {"old panels", {{"card1-LVDS-1/status", "connected"}, {"card1-DSI-1/status", "connected"}}, false},
        {"desktop", {{"card0-DP-2/status", "connected"}}, true},
        {"card folders are not connectors", {{"card0/status", "connected"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSysfs sysfs(c.files);
        EXPECT_EQ(detectExternalDisplay(sysfs.root()), c.external);
    }
    // A missing root means no external display.
    EXPECT_FALSE(detectExternalDisplay("/nonexistent/drm"));
}

}  // namespace
}  // namespace lumenvale
