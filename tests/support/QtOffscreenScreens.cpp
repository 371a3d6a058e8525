/*
 * Collects the screen JSON that each suite registers through an OffscreenScreens object. Before
 * the application is made, it writes the JSON of the suite the test filter names to a temporary
 * file and points QT_QPA_PLATFORM at that file. Nothing changes unless that variable is exactly
 * "offscreen".
 */
#include "support/QtOffscreenScreens.h"

#include <QByteArray>
#include <QTemporaryFile>

#include <map>
#include <memory>

#include <gtest/gtest.h>

namespace lumenvale::testing {
namespace {

// A function-local static, so OffscreenScreens objects built during other files' static
// initialization find the map already built, whatever order those run in.
std::map<std::string, std::string>& declared() {
    static std::map<std::string, std::string> bySuite;
    return bySuite;
}

}  // namespace

OffscreenScreens::OffscreenScreens(const char* suite, const char* configuration) {
    declared()[suite] = configuration;
}

void useOffscreenScreensOfTheSelectedSuite() {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        return;
    }
    const std::string filter = GTEST_FLAG_GET(filter);
    for (const auto& [suite, configuration] : declared()) {
        // Only a suite at the very start of the filter matches. "Foo.*" picks Foo and not FooBar,
        // and in "Foo.*:Bar.*" Bar is never looked at.
        if (filter.rfind(suite + ".", 0) != 0) {
            continue;
        }
        // Kept until the process ends: the platform reads it when the application is made.
        static std::unique_ptr<QTemporaryFile> file;
        file = std::make_unique<QTemporaryFile>();
        if (!file->open() || file->write(configuration.c_str()) < 0 || !file->flush()) {
            return;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file->fileName().toLocal8Bit());
        return;
    }
}

}  // namespace lumenvale::testing
