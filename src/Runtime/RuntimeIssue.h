#pragma once

#include <functional>
#include "Runtime/SourceLocation.h"
#include <string>
#include <string_view>

namespace lumenvale {

// A runtime issue is a programming mistake that the app survives (an action sent to a child that is not
// presented, a test value of a client that a test did not override). Tests turn it into a failure; the app
// writes a log line.
using RuntimeIssueHandler = std::function<void(const std::string& message, const SourceLocation& where)>;

void reportRuntimeIssue(std::string_view message,
                        const SourceLocation& where = SourceLocation::current());

// Replaces the handler for the whole process and returns the previous one. The default prints to stderr.
RuntimeIssueHandler setRuntimeIssueHandler(RuntimeIssueHandler handler);

}  // namespace lumenvale
