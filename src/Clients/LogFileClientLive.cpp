#include "Clients/LogFileClient.h"
#include "Runtime/Background.h"
#include "Services/LogFileWriter.h"

namespace lumenvale {

// The writer's work runs on its own thread; a pool thread waits for it so that the main thread never does.
LogFileClient LogFileClient::liveValue() {
    LogFileClient client;
    client.cleanupOldLogs = []() -> Task<> {
        co_await background([] { LogFileWriter::shared().cleanupOldLogs().wait(); });
    };
    client.exportLogs = []() -> Task<Result<std::filesystem::path, LogFileError>> {
        co_return co_await background([] { return LogFileWriter::shared().exportLogs().get(); });
    };
    client.discardExport = [](const std::filesystem::path& archive) {
        LogFileWriter::shared().discardExport(archive);
    };
    return client;
}

}  // namespace lumenvale
