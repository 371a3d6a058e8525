/*
 * Routes runtime issues to one process-wide handler, guarded by a mutex, which by default writes a
 * line to stderr. setRuntimeIssueHandler swaps the handler and returns the old one.
 */
#include "Runtime/RuntimeIssue.h"

#include <cstdio>
#include <mutex>

namespace lumenvale {
namespace {

std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}

RuntimeIssueHandler& handlerSlot() {
    static RuntimeIssueHandler handler = [](const std::string& message, const SourceLocation& where) {
        std::fprintf(stderr, "Runtime issue at %s:%u: %s\n", where.file, static_cast<unsigned>(where.line),
                     message.c_str());
    };
    return handler;
}

}  // namespace

void reportRuntimeIssue(std::string_view message, const SourceLocation& where) {
    // The handler is copied under the lock and called outside it, so a handler that reports again
    // or replaces the handler does not deadlock on the same mutex.
    RuntimeIssueHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = handlerSlot();
    }
    if (handler) {
        handler(std::string(message), where);
    }
}

RuntimeIssueHandler setRuntimeIssueHandler(RuntimeIssueHandler handler) {
    std::lock_guard lock(handlerMutex());
    auto previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

}  // namespace lumenvale
