#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Clients/LogFileClient.h"
#include "Runtime/Result.h"
#include "Services/FileLog.h"

namespace lumenvale {

// Writes the day files "lumenvale-yyyy-MM-dd.log", caps them, deletes old ones and packs them for export.
// One worker thread owns every file; callers only queue work and never wait for the disk.
class LogFileWriter {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

    struct Options {
        std::filesystem::path directory;
        // Local time of this clock stamps the lines and names the day files.
        WallClock wallClock = [] {
            return std::chrono::system_clock::now();
        };
        // Measures the pause since the last write.
        MonotonicClock monotonicClock = [] {
            return std::chrono::steady_clock::now();
        };
        std::filesystem::path zipProgram = "/usr/bin/zip";
        // Where export folders are made; empty means the system's temporary folder.
        std::filesystem::path temporaryRoot;
    };

    static constexpr std::uintmax_t maxDailySize = 5'242'880;
    static constexpr std::uintmax_t trimTarget = 4'194'304;
    static constexpr int maxAgeDays = 7;
    static constexpr std::size_t flushLineCount = 20;
    static constexpr std::chrono::seconds flushInterval{5};

    explicit LogFileWriter(Options options);
    // Writes what is waiting, then stops the worker.
    ~LogFileWriter();
    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

    // The process-wide writer on defaultLogDirectory(), created on first use and never destroyed; what is
    // waiting is written when the process exits normally.
    static LogFileWriter& shared();
    // $XDG_STATE_HOME/Lumenvale/Logs, or ~/.local/state/Lumenvale/Logs.
    static std::filesystem::path defaultLogDirectory();

    // The three start lines (version with the build's commit when it is known, system, hardware), gathered
    // on the calling thread and queued in order.
    static void logStartupHeader(const std::string& build);
    static std::vector<std::string> startupHeaderLines(const std::string& build);

    const std::filesystem::path& logDirectory() const { return options_.directory; }

    void log(std::string message, FileLogLevel level);
    // Lines that keep their order in the file (lines of other callers may fall between them).
    void logLines(std::vector<std::string> messages, FileLogLevel level);

    std::future<void> cleanupOldLogs();
    // Writes what is waiting, then zips every day file into a new private folder of its own.
    std::future<Result<std::filesystem::path, LogFileError>> exportLogs();
    // Removes an archive that exportLogs made, together with its folder. Other paths are left alone.
    void discardExport(const std::filesystem::path& archive);

    // Writes what is waiting and returns once it is on disk (the app calls it at quit).
    void flushAndWait();
    // Returns once everything queued before has been handled, without forcing a write.
    void waitUntilHandled();

private:
    struct Job {
        std::string message;
        FileLogLevel level = FileLogLevel::info;
        std::function<void()> work;  // set for jobs other than a log line
    };

    void post(Job job);
    void run();
    template <class Fn>
    auto submit(Fn fn) -> std::future<decltype(fn())>;

    // Worker-thread side.
    void handleLine(const std::string& message, FileLogLevel level);
    void flush();
    void openLogFile();
    void trimAndAppend(const std::string& data);
    void closeFile();
    void doCleanupOldLogs();
    Result<std::filesystem::path, LogFileError> doExportLogs();
    void removeEmptyExportFolders();
    void removeAllExportFolders();
    std::filesystem::path dayFilePath(const std::string& day) const;
    std::string dayText(std::chrono::system_clock::time_point moment) const;
    const std::string& timestampText(std::chrono::system_clock::time_point moment);

    Options options_;

    std::vector<std::string> buffer_;
    int fd_ = -1;
    std::string currentDate_;
    std::uintmax_t currentFileSize_ = 0;
    std::chrono::steady_clock::time_point lastFlushTime_;
    std::int64_t stampSecond_ = INT64_MIN;
    std::string stampText_;

    std::mutex exportsMutex_;
    std::set<std::filesystem::path> exportFolders_;

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

// Like fileLog, for lines that must keep their order (the start header); test sinks receive them too.
void fileLogInOrder(std::vector<std::string> messages, FileLogLevel level);

}  // namespace lumenvale
