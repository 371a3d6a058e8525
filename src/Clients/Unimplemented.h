#pragma once

#include <string>
#include <string_view>

#include "Runtime/RuntimeIssue.h"

namespace lumenvale {

// What a client's test value does when a test reaches an operation it did not override: report it, naming
// the operation, where the test value is defined and the arguments (never a secret), then return a
// neutral placeholder.
inline void reportUnimplemented(std::string_view operation, std::string_view arguments = {},
                                const SourceLocation& where = SourceLocation::current()) {
    std::string message = "Unimplemented: ";
    message += operation;
    message += " (test value at ";
    message += where.file;
    message += ":";
    message += std::to_string(where.line);
    message += ")";
    if (!arguments.empty()) {
        message += ", called with ";
        message += arguments;
    }
    reportRuntimeIssue(message, where);
}

}  // namespace lumenvale
