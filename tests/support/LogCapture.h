#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Services/FileLog.h"

namespace lumenvale::testing {

// Captures the fileLog lines of a test instead of writing them, and restores the previous sink when it ends:
//   LogCapture logs;
//   ... run the code ...
//   EXPECT_TRUE(logs.contains(FileLogLevel::error, "Failed to")) << logs;
// Lines logged from other threads are captured too.
class LogCapture {
public:
    struct Line {
        FileLogLevel level = FileLogLevel::info;
        std::string message;
        bool operator==(const Line&) const = default;
    };

    LogCapture() : shared_(std::make_shared<Shared>()) {
        previous_ = setFileLogSink([shared = shared_](FileLogLevel level, const std::string& message) {
            std::lock_guard lock(shared->mutex);
            shared->lines.push_back({level, message});
        });
    }
    ~LogCapture() { setFileLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line so far, in the order they were logged.
    std::vector<Line> lines() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->lines;
    }

    // Whether a line of `level` has `text` anywhere in its message.
    bool contains(FileLogLevel level, std::string_view text) const {
        std::lock_guard lock(shared_->mutex);
        for (const auto& line : shared_->lines) {
            if (line.level == level && line.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Whether any line, whatever its level, has `text` in its message.
    bool contains(std::string_view text) const {
        std::lock_guard lock(shared_->mutex);
        for (const auto& line : shared_->lines) {
            if (line.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    void clear() {
        std::lock_guard lock(shared_->mutex);
        shared_->lines.clear();
    }

    // The captured lines as they would stand in the file, without time stamps, for failure messages.
    friend std::ostream& operator<<(std::ostream& out, const LogCapture& capture) {
        out << "captured log lines:";
        for (const auto& line : capture.lines()) {
            out << "\n  [" << levelName(line.level) << "] " << line.message;
        }
        return out;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::vector<Line> lines;
    };
    std::shared_ptr<Shared> shared_;
    FileLogSink previous_;
};

inline void PrintTo(const LogCapture::Line& line, std::ostream* out) {
    *out << "[" << levelName(line.level) << "] " << line.message;
}

}  // namespace lumenvale::testing
