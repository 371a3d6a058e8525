/*
 * Builds the LogFileClient over a shared fake. Each entry point appends its Operation to `calls`
 * before anything else, so a test sees the call even while cleanupOldLogs is held at its gate.
 */
#include "Clients/Fakes/FakeLogFile.h"

namespace lumenvale {

LogFileClient FakeLogFile::client() {
    auto self = shared_from_this();
    LogFileClient client;
    client.cleanupOldLogs = [self] {
        return cleanupOldLogs(self);
    };
    client.exportLogs = [self] {
        return exportLogs(self);
    };
    // Records the archive, then deletes its file; any removal error is ignored, such as when the
    // test never created the file.
    client.discardExport = [self](const std::filesystem::path& archive) {
        self->calls.push_back(Operation::discardExport);
        self->discarded.push_back(archive);
        std::error_code ignored;
        std::filesystem::remove(archive, ignored);
    };
    return client;
}

Task<> FakeLogFile::cleanupOldLogs(std::shared_ptr<FakeLogFile> self) {
    self->calls.push_back(Operation::cleanupOldLogs);
    co_await self->cleanupGate.pass();
}

Task<Result<std::filesystem::path, LogFileError>> FakeLogFile::exportLogs(std::shared_ptr<FakeLogFile> self) {
    self->calls.push_back(Operation::exportLogs);
    co_return self->exportResult;
}

}  // namespace lumenvale
