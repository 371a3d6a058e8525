/*
 * Sets what every test process starts with: runtime issues fail the test at their reported
 * location, dependencies default to the test context, and file log lines go to an empty sink.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeIssue.h"
#include "Services/FileLog.h"

namespace lumenvale::testing {

void installTestEnvironment() {
    setRuntimeIssueHandler([](const std::string& message, const SourceLocation& where) {
        ADD_FAILURE_AT(where.file, where.line) << "Runtime issue: " << message;
    });
    // Becomes the process-wide default for dependencies that are not given their own values.
    DependencyValues::setProcessDefault(std::make_shared<DependencyValues>(DependencyContext::test));
    setFileLogSink([](FileLogLevel, const std::string&) {});
}

}  // namespace lumenvale::testing
