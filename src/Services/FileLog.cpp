/*
 * Sends log lines to a sink function set at run time or, when none is set, to the shared log file
 * writer. The sink sits in one static slot guarded by a mutex. Each call copies it under the lock
 * and calls the copy after the lock is released, so another thread can replace the sink while the
 * old one is still running.
 */
#include "Services/FileLog.h"

#include <mutex>

#include "Services/LogFileWriter.h"

namespace lumenvale {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

FileLogSink& sinkSlot() {
    static FileLogSink sink;
    return sink;
}

// Returning a copy means the lock is not held while the sink runs, so a sink that logs or sets a
// sink itself does not deadlock.
FileLogSink currentSink() {
    std::lock_guard lock(sinkMutex());
    return sinkSlot();
}

// Verbose traces are for debug builds only.
bool writesLevel(FileLogLevel level) {
#ifdef NDEBUG
    return level != FileLogLevel::debug;
#else
    (void)level;
    return true;
#endif
}

}  // namespace

std::string_view levelName(FileLogLevel level) {
    switch (level) {
        case FileLogLevel::debug:
            return "DEBUG";
        case FileLogLevel::info:
            return "INFO";
        case FileLogLevel::warning:
            return "WARNING";
        case FileLogLevel::error:
            return "ERROR";
        case FileLogLevel::security:
            return "SECURITY";
    }
    return "INFO";
}

void fileLog(std::string message, FileLogLevel level) {
    // A sink receives every level, debug included, even in release builds; writesLevel filters
    // only what goes to the writer.
    if (auto sink = currentSink()) {
        sink(level, message);
        return;
    }
    if (writesLevel(level)) {
        LogFileWriter::shared().log(std::move(message), level);
    }
}

void fileLogInOrder(std::vector<std::string> messages, FileLogLevel level) {
    if (auto sink = currentSink()) {
        for (const auto& message : messages) {
            sink(level, message);
        }
        return;
    }
    if (writesLevel(level)) {
        LogFileWriter::shared().logLines(std::move(messages), level);
    }
}

FileLogSink setFileLogSink(FileLogSink sink) {
    std::lock_guard lock(sinkMutex());
    // An empty sink tests false in fileLog, which is why passing one restores the writer.
    auto previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return previous;
}

}  // namespace lumenvale
