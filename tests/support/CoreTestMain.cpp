/*
 * Starts gtest and installs the shared test environment before any test runs.
 */
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    lumenvale::testing::installTestEnvironment();
    return RUN_ALL_TESTS();
}
