#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lumenvale {

enum class FileLogLevel { debug, info, warning, error, security };

// "DEBUG", "INFO", "WARNING", "ERROR", "SECURITY".
std::string_view levelName(FileLogLevel level);

// Writes one line to the day's log file, fire-and-forget, from any thread. Never pass a secret.
void fileLog(std::string message, FileLogLevel level = FileLogLevel::info);

// Where fileLog lines go instead of the log writer, for tests (see tests/support/LogCapture.h).
// Returns the previous sink; an empty sink restores the writer.
using FileLogSink = std::function<void(FileLogLevel level, const std::string& message)>;
FileLogSink setFileLogSink(FileLogSink sink);

}  // namespace lumenvale
