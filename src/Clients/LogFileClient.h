#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "Runtime/Result.h"
#include "Runtime/Task.h"

namespace lumenvale {

struct LogFileError {
    enum class Kind { noLogsFound, zipFailed };
    Kind kind = Kind::noLogsFound;

    std::string description() const;
    bool operator==(const LogFileError&) const = default;
};

// The clean-up and export of the day files. Lines themselves are written with fileLog.
struct LogFileClient {
    std::function<Task<>()> cleanupOldLogs;
    std::function<Task<Result<std::filesystem::path, LogFileError>>()> exportLogs;
    // Removes an archive from exportLogs together with its private folder, once it has been copied.
    std::function<void(const std::filesystem::path& archive)> discardExport;

    static LogFileClient liveValue();
    static LogFileClient testValue();
};

struct LogFileClientKey {
    using Value = LogFileClient;
    static Value testValue() { return LogFileClient::testValue(); }
    static const char* name() { return "logFileClient"; }
};

}  // namespace lumenvale
