/*
 * Describes log-file errors and builds a test client whose calls report themselves unimplemented;
 * nothing is cleaned, written or removed.
 */
#include "Clients/LogFileClient.h"

#include "Clients/Unimplemented.h"

namespace lumenvale {

std::string LogFileError::description() const {
    switch (kind) {
        case Kind::noLogsFound:
            return "No log files found";
        case Kind::zipFailed:
            return "Failed to create log archive";
    }
    return {};
}

LogFileClient LogFileClient::testValue() {
    LogFileClient client;
    client.cleanupOldLogs = []() -> Task<> {
        reportUnimplemented("LogFileClient.cleanupOldLogs");
        co_return;
    };
    client.exportLogs = []() -> Task<Result<std::filesystem::path, LogFileError>> {
        reportUnimplemented("LogFileClient.exportLogs");
        // Succeeds with a fixed path, but the test value writes no file there, so a test that
        // opens or copies it may find nothing.
        co_return std::filesystem::path("/tmp/test.zip");
    };
    client.discardExport = [](const std::filesystem::path&) {
        reportUnimplemented("LogFileClient.discardExport");
    };
    return client;
}

}  // namespace lumenvale
