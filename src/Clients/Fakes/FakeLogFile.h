#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "Clients/Fakes/FakeGate.h"
#include "Clients/LogFileClient.h"

namespace lumenvale {

// The log clean-up and export without making archives, for feature tests. exportLogs answers
// `exportResult`; a test that needs the archive to exist creates the file itself.
class FakeLogFile : public std::enable_shared_from_this<FakeLogFile> {
public:
    enum class Operation { cleanupOldLogs, exportLogs, discardExport };

    static std::shared_ptr<FakeLogFile> make() { return std::make_shared<FakeLogFile>(); }

    LogFileClient client();

    Result<std::filesystem::path, LogFileError> exportResult = std::filesystem::path("/tmp/test.zip");

    FakeGate cleanupGate;  // holds cleanupOldLogs

    std::vector<Operation> calls;
    // Archives handed back with discardExport, in order; the fake removes the archive file only.
    std::vector<std::filesystem::path> discarded;

private:
    static Task<> cleanupOldLogs(std::shared_ptr<FakeLogFile> self);
    static Task<Result<std::filesystem::path, LogFileError>> exportLogs(std::shared_ptr<FakeLogFile> self);
};

}  // namespace lumenvale
