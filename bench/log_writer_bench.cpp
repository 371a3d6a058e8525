// Throughput of a burst of log lines, and the time of one trim of a full day file.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Services/LogFileWriter.h"

namespace {

namespace fs = std::filesystem;
using lumenvale::FileLogLevel;
using lumenvale::LogFileWriter;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

fs::path makeFolder() {
    char pattern[] = "/tmp/lumenvale-log-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

void burst(int lineCount) {
    fs::path folder = makeFolder();
    {
        LogFileWriter writer(LogFileWriter::Options{folder});
        writer.waitUntilHandled();
        const std::string message = "🔒 Lock state changed: locked, remaining 1800 s, screens 2, video on";
        auto start = Clock::now();
        for (int i = 0; i < lineCount; ++i) {
            writer.log(message, FileLogLevel::info);
        }
        double queued = secondsSince(start);
        writer.flushAndWait();
        double total = secondsSince(start);
        std::printf("burst: %d INFO lines queued in %.3f s; on disk after %.3f s = %.0f lines/s\n", lineCount,
                    queued, total, lineCount / total);
    }
    fs::remove_all(folder);
}

void trim() {
    fs::path folder = makeFolder();
    {
        // A day file 1 KiB short of the cap, then one ERROR line of 2 KiB that forces the trim.
        const auto now = std::chrono::system_clock::now();
        std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm parts{};
        localtime_r(&seconds, &parts);
        char day[16];
        std::strftime(day, sizeof day, "%Y-%m-%d", &parts);
        const std::string line = std::string(99, 'x') + "\n";
        {
            std::ofstream file(folder / ("lumenvale-" + std::string(day) + ".log"), std::ios::binary);
            for (std::uintmax_t size = 0; size + line.size() <= LogFileWriter::maxDailySize - 1024;
                 size += line.size()) {
                file << line;
            }
        }
        LogFileWriter writer(LogFileWriter::Options{folder, [now] {
                                                        return now;
                                                    }});
        writer.waitUntilHandled();
        auto start = Clock::now();
        writer.log(std::string(2048, 'e'), FileLogLevel::error);
        writer.waitUntilHandled();
        std::printf("trim: a 5 MiB day file trimmed to 4 MiB in %.1f ms\n", secondsSince(start) * 1000);
    }
    fs::remove_all(folder);
}

}  // namespace

int main() {
    burst(100'000);
    trim();
    return 0;
}
