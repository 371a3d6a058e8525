/*
 * A test helper that swaps in a log sink for its lifetime. The sink records each fileLog line with
 * its level in memory, and the destructor puts the previous sink back. A mutex guards the list,
 * since the sink may be called from other threads, and lines() returns a copy.
 */
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "Services/FileLog.h"

namespace lumenvale::testing {

// Collects the fileLog lines written while it lives.
class FileLogCapture {
public:
    struct Line {
        FileLogLevel level;
        std::string message;
        bool operator==(const Line&) const = default;
    };

    FileLogCapture() {
        // The sink captures this, so the capture cannot be copied and must outlive any logging it
        // catches.
        previous_ = setFileLogSink([this](FileLogLevel level, const std::string& message) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, message});
        });
    }
    ~FileLogCapture() { setFileLogSink(std::move(previous_)); }
    FileLogCapture(const FileLogCapture&) = delete;
    FileLogCapture& operator=(const FileLogCapture&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    FileLogSink previous_;
};

inline void PrintTo(const FileLogCapture::Line& line, std::ostream* out) {
    *out << "[" << levelName(line.level) << "] " << line.message;
}

}  // namespace lumenvale::testing
