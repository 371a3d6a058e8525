#include <QApplication>

#include <optional>

#include <gtest/gtest.h>

#include "support/QtOffscreenScreens.h"
#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs without a display; only listing needs no application.
    std::optional<QApplication> app;
    if (!GTEST_FLAG_GET(list_tests)) {
        lumenvale::testing::useOffscreenScreensOfTheSelectedSuite();
        app.emplace(argc, argv);
    }
    lumenvale::testing::installTestEnvironment();
    return RUN_ALL_TESTS();
}
