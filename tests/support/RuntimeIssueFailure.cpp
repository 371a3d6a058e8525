/*
 * Routes each runtime issue to GoogleTest as a non-fatal failure at the file and line the issue
 * carries.
 */
#include "support/RuntimeIssueFailure.h"

#include <gtest/gtest.h>

#include "Runtime/RuntimeIssue.h"

namespace lumenvale::testing {

void failOnRuntimeIssues() {
    // Replaces whatever handler was set before, so the last call decides where issues go.
    setRuntimeIssueHandler([](const std::string& message, const SourceLocation& where) {
        ADD_FAILURE_AT(where.file, where.line) << "Runtime issue: " << message;
    });
}

}  // namespace lumenvale::testing
