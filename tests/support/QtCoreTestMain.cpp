/*
 * Runs every registered Google Test with a QCoreApplication alive and runtime issues failing
 * tests.
 */
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/RuntimeIssueFailure.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    lumenvale::testing::failOnRuntimeIssues();
    return RUN_ALL_TESTS();
}
