/*
 * Tests the buffered day-file log writer through a fixture that gives each writer a fresh
 * temporary folder, plus a wall clock and a monotonic clock that the test sets by hand. Each test
 * logs lines, then calls waitUntilHandled or flushAndWait so the writer has finished before any
 * file is read. The tests cover line format and file modes, when waiting lines reach disk,
 * trimming past the daily cap, clean-up of old day files, and zip export through an outside
 * program. They also cover the process-wide writer behind fileLog and the live client, the default
 * folder, log captures, the start header and processor names.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Clients/LogFileClient.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/Spawn.h"
#include "Services/FileLog.h"
#include "Services/LogFileWriter.h"
#include "Services/ProcessorFamily.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LogCapture;
using testing::modeOf;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::writeFile;

// Turns local calendar fields into a time point through mktime, so expected stamps read as local
// time in whatever zone the machine uses; the year is counted from 1900 and the month from zero.
std::chrono::system_clock::time_point localMoment(int year, int month, int day, int hour, int minute,
                                                  int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // -1 lets mktime work out whether daylight saving applies on that date, instead of the test
    // forcing it either way.
    parts.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

// A missing folder gives an empty list through the error code instead of throwing, and sorting
// makes the comparisons independent of directory order.
std::vector<std::string> entryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What `future` holds once it is ready. A writer that never answers fails the test, naming `what`, by an
// exception, instead of hanging it.
template <class T>
T settled(std::future<T> future, const char* what) {
    if (future.wait_for(30s) != std::future_status::ready) {
        throw std::runtime_error(std::string(what) + " did not end within 30 s");
    }
    return future.get();
}

// Standard output of a program run without a shell.
std::string outputOf(const std::string& program, const std::vector<std::string>& arguments) {
    // The child's standard output goes to the pipe's write end, and the parent reads from the
    // other end.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // The child needs only its duplicated standard output, so its copy of the read end is closed.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // argv[0] is the program path, and the strings live in storage so the char pointers stay valid
    // through the spawn.
    std::vector<std::string> storage{program};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The child inherits the current environment; a nonzero result means no child was started.
    int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
        output.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    // Only a child that was actually started is waited for, which also reaps it.
    if (failed == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return output;
}

// A writer on a temporary folder, with clocks the test moves by hand.
class LogFileWriterTest : public ::testing::Test {
protected:
    // Each test gets its own folder from mkdtemp, with logs under state/Lumenvale/Logs and exports
    // under tmp. The wall clock starts at 2024-03-05 14:07:09 local, the stamp that most expected
    // lines carry.
    void SetUp() override {
        char pattern[] = "/tmp/lumenvale-log-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        logs_ = root_ / "state" / "Lumenvale" / "Logs";
        temp_ = root_ / "tmp";
        fs::create_directories(temp_);
        setWall(2024, 3, 5, 14, 7, 9);
    }

    // The writer goes first, so whatever it writes or removes when it ends happens before the
    // folder is deleted.
    void TearDown() override {
        writer_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Creates the writer on first use only, so zipProgram takes effect just on the first call
    // after construction or destroyWriter; later calls return the same writer and ignore the
    // argument.
    LogFileWriter& writer(fs::path zipProgram = "/usr/bin/zip") {
        if (!writer_) {
            // The clock lambdas hold their own share of the clocks, so the clocks stay readable
            // for as long as the writer keeps the lambdas.
            auto clocks = clocks_;
            writer_ = std::make_unique<LogFileWriter>(LogFileWriter::Options{
                logs_,
                [clocks] { return std::chrono::system_clock::time_point(clocks->wall.load()); },
                [clocks] { return std::chrono::steady_clock::time_point(clocks->monotonic.load()); },
                std::move(zipProgram),
                temp_,
            });
            // Lets the writer finish its start-up work, so tests begin with nothing pending.
            writer_->waitUntilHandled();
        }
        return *writer_;
    }

    // Clock changes must come after the writer handled what it should see at the old time.
    void setWall(int year, int month, int day, int hour, int minute, int second) {
        // Moves only the wall clock; the monotonic clock, which the five-second rule follows,
        // stays where it is.
        clocks_->wall = localMoment(year, month, day, hour, minute, second).time_since_epoch();
    }
    // Moves both clocks together, as real time would.
    void advance(std::chrono::milliseconds by) {
        clocks_->wall = clocks_->wall.load() + by;
        clocks_->monotonic = clocks_->monotonic.load() + by;
    }

    void destroyWriter() { writer_.reset(); }

    fs::path dayFile(const std::string& day) const { return logs_ / ("lumenvale-" + day + ".log"); }
    // A missing file reads as "<no file>", so a mismatch shows that the file was absent rather
    // than empty.
    std::string content(const std::string& day) const { return readFile(dayFile(day)).value_or("<no file>"); }
    std::string today() const { return content("2024-03-05"); }

    fs::path root_;
    fs::path logs_;
    fs::path temp_;

private:
    struct Clocks {
        std::atomic<std::chrono::system_clock::duration> wall{};
        // The monotonic clock starts one hour in, not at zero.
        std::atomic<std::chrono::steady_clock::duration> monotonic{std::chrono::hours(1)};
    };
    std::shared_ptr<Clocks> clocks_ = std::make_shared<Clocks>();
    std::unique_ptr<LogFileWriter> writer_;
};

std::string lines(int first, int count, const std::string& stamp = "2024-03-05 14:07:09") {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text += "[" + stamp + "] [INFO] line " + std::to_string(i) + "\n";
    }
    return text;
}

// The error line makes the writer write everything waiting, so the debug and info lines before it
// appear too. Messages keep their newlines, quotes and backslashes exactly as given.
TEST_F(LogFileWriterTest, LinesCarryTheLocalTimeTheLevelAndTheMessageUnchanged) {
    writer().log("debug trace", FileLogLevel::debug);
    writer().log("🔒 locked", FileLogLevel::info);
    writer().log("two\nlines, \"quoted\" \\", FileLogLevel::warning);
    writer().log("🚨 failed", FileLogLevel::error);
    writer().log("🔐 wrong PIN", FileLogLevel::security);
    writer().waitUntilHandled();

    EXPECT_EQ(today(),
              "[2024-03-05 14:07:09] [DEBUG] debug trace\n"
              "[2024-03-05 14:07:09] [INFO] 🔒 locked\n"
              "[2024-03-05 14:07:09] [WARNING] two\nlines, \"quoted\" \\\n"
              "[2024-03-05 14:07:09] [ERROR] 🚨 failed\n"
              "[2024-03-05 14:07:09] [SECURITY] 🔐 wrong PIN\n");
}

// A day file that already exists with mode 0644 is tightened to 0600 and appended to, keeping its
// earlier content.
TEST_F(LogFileWriterTest, DayFilesArePrivateInAPrivateFolderEvenWhenTheyExistedBefore) {
    writer().log("first", FileLogLevel::error);
    writer().waitUntilHandled();
    EXPECT_EQ(modeOf(logs_), 0700u);
    EXPECT_EQ(modeOf(dayFile("2024-03-05")), 0600u);

    setWall(2024, 3, 6, 9, 0, 0);
    writeFile(dayFile("2024-03-06"), "earlier\n", 0644);
    writer().log("second", FileLogLevel::error);
    writer().waitUntilHandled();
    EXPECT_EQ(modeOf(dayFile("2024-03-06")), 0600u);
    EXPECT_EQ(content("2024-03-06"), "earlier\n[2024-03-06 09:00:00] [ERROR] second\n");
}

// Neither clock moves after the writer is made, so the five-second rule cannot fire here and only
// the line count triggers the write.
TEST_F(LogFileWriterTest, NineteenLinesWaitAndTheTwentiethWritesThemAll) {
    for (int i = 0; i < 19; ++i) {
        writer().log("line " + std::to_string(i), FileLogLevel::info);
    }
    writer().waitUntilHandled();
    EXPECT_FALSE(readFile(dayFile("2024-03-05")).has_value());

    writer().log("line 19", FileLogLevel::info);
    writer().waitUntilHandled();
    EXPECT_EQ(today(), lines(0, 20));
}

class UrgentLevelTest : public LogFileWriterTest, public ::testing::WithParamInterface<FileLogLevel> {};

// Each urgent level is written at once, with the three waiting info lines ahead of it in their
// order.
TEST_P(UrgentLevelTest, WritesAtOnceAfterEveryLineWaitingBeforeIt) {
    for (int i = 0; i < 3; ++i) {
        writer().log("line " + std::to_string(i), FileLogLevel::info);
    }
    writer().log("urgent", GetParam());
    writer().waitUntilHandled();
    EXPECT_EQ(today(),
              lines(0, 3) + "[2024-03-05 14:07:09] [" + std::string(levelName(GetParam())) + "] urgent\n");
}

INSTANTIATE_TEST_SUITE_P(Levels, UrgentLevelTest,
                         ::testing::Values(FileLogLevel::error, FileLogLevel::security),
                         [](const auto& info) { return std::string(levelName(info.param)); });

TEST_F(LogFileWriterTest, ALineFiveSecondsAfterTheLastWriteWritesWhatWaited) {
    writer();  // created at 14:07:09
    advance(4999ms);
    writer().log("line 0", FileLogLevel::info);
    writer().waitUntilHandled();
    EXPECT_FALSE(readFile(dayFile("2024-03-05")).has_value()) << "4.999 s after creation";

    advance(1ms);
    writer().log("line 1", FileLogLevel::info);
    writer().waitUntilHandled();
    std::string written = lines(0, 1, "2024-03-05 14:07:13") + lines(1, 1, "2024-03-05 14:07:14");
    EXPECT_EQ(today(), written);

    advance(4999ms);
    writer().log("line 2", FileLogLevel::info);
    writer().waitUntilHandled();
    EXPECT_EQ(today(), written) << "4.999 s after the last write";

    advance(1ms);
    writer().log("line 3", FileLogLevel::info);
    writer().waitUntilHandled();
    EXPECT_EQ(today(), written + lines(2, 1, "2024-03-05 14:07:18") + lines(3, 1, "2024-03-05 14:07:19"));
}

TEST_F(LogFileWriterTest, LinesWaitingAtMidnightGoIntoTheNewDaysFile) {
    setWall(2024, 3, 5, 23, 59, 58);
    writer().log("line 0", FileLogLevel::info);
    writer().log("line 1", FileLogLevel::info);
    writer().waitUntilHandled();

    setWall(2024, 3, 6, 0, 0, 1);
    writer().log("line 2", FileLogLevel::info);
    writer().waitUntilHandled();
    EXPECT_FALSE(readFile(dayFile("2024-03-05")).has_value());
    EXPECT_EQ(content("2024-03-06"), lines(0, 2, "2024-03-05 23:59:58"));

    writer().flushAndWait();
    EXPECT_EQ(content("2024-03-06"), lines(0, 2, "2024-03-05 23:59:58") + lines(2, 1, "2024-03-06 00:00:01"));
}

// flushAndWait writes at once, and destroying the writer writes whatever is still waiting.
TEST_F(LogFileWriterTest, WaitingLinesAreWrittenByFlushAndWaitAndWhenTheWriterEnds) {
    writer().log("line 0", FileLogLevel::info);
    writer().flushAndWait();
    EXPECT_EQ(today(), lines(0, 1));

    writer().log("line 1", FileLogLevel::info);
    writer().log("line 2", FileLogLevel::warning);
    destroyWriter();
    EXPECT_EQ(today(), lines(0, 2) + "[2024-03-05 14:07:09] [WARNING] line 2\n");
}

// A day file of numbered 100-byte lines, then one shorter last line holding a byte that is not UTF-8.
std::string oldDayFile(std::size_t size) {
    std::string content;
    content.reserve(size);
    const std::string lastLine = "last line \xff\xfe kept\n";
    // Each numbered line is 9 bytes of number and space, 90 'a's and a newline. Lines are added
    // while one more, plus the 18-byte last line, still fits.
    for (int i = 0; content.size() + 100 + lastLine.size() <= size; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%08d ", i);
        content += number + std::string(90, 'a') + "\n";
    }
    // The remainder becomes 'b' padding in front of the last line, so the total is exactly size.
    // For 5,242,580 that gives 52,425 full lines and an 80-byte last line.
    content += std::string(size - content.size() - lastLine.size(), 'b') + lastLine;
    return content;
}

// batchSize is the whole written line, stamp, level and newline included; expectedSize is the day
// file's size after that line.
struct TrimCase {
    const char* name;
    std::size_t oldSize;
    std::size_t batchSize;
    std::size_t expectedSize;
};

// Prints only the case name, so parameter messages stay short.
void PrintTo(const TrimCase& c, std::ostream* out) {
    *out << c.name;
}

class TrimTest : public LogFileWriterTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(TrimTest, KeepsTheNewestWholeLinesAndReplacesTheFile) {
    const TrimCase& c = GetParam();
    const std::string old = oldDayFile(c.oldSize);
    ASSERT_EQ(old.size(), c.oldSize);
    fs::create_directories(logs_);
    writeFile(dayFile("2024-03-05"), old);
    // The old file is opened before the write, so that afterwards its size shows whether the file
    // was replaced or grown in place.
    int oldFile = ::open(dayFile("2024-03-05").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(oldFile, 0);

    const std::string prefix = "[2024-03-05 14:07:09] [ERROR] ";
    // The prefix is 30 bytes, so the message is batchSize minus 31 'n's, which makes the written
    // line exactly batchSize bytes.
    const std::string batch = prefix + std::string(c.batchSize - prefix.size() - 1, 'n') + "\n";
    writer().log(batch.substr(prefix.size(), batch.size() - prefix.size() - 1), FileLogLevel::error);
    writer().waitUntilHandled();

    const std::string content = today();
    EXPECT_EQ(content.size(), c.expectedSize);
    ASSERT_GE(content.size(), batch.size());
    // Whole-file comparisons go through EXPECT_TRUE: a diff of megabytes would take minutes.
    EXPECT_TRUE(content.substr(content.size() - batch.size()) == batch);
    const std::string kept = content.substr(0, content.size() - batch.size());
    // Without a trim the file would be old plus batch; anything smaller means old lines were
    // dropped.
    const bool trimmed = content.size() < c.oldSize + batch.size();
    if (trimmed) {
        EXPECT_LE(content.size(),
                  LogFileWriter::trimTarget > batch.size() ? LogFileWriter::trimTarget : batch.size());
        // The kept part is the old file from the start of a line on, and one more old line would not fit.
        ASSERT_LE(kept.size(), old.size());
        const std::size_t cut = old.size() - kept.size();
        EXPECT_TRUE(old.substr(cut) == kept);
        if (cut > 0) {
            EXPECT_EQ(old[cut - 1], '\n');
            // Searching from cut - 2 skips the newline that ends the line just before the cut, so
            // this finds where that line starts, or 0 for the first line.
            std::size_t previousLine = old.rfind('\n', cut - 2);
            previousLine = previousLine == std::string::npos ? 0 : previousLine + 1;
            // Keeping that earlier line as well would have taken the file above trimTarget.
            EXPECT_GT(old.size() - previousLine + batch.size(), LogFileWriter::trimTarget);
        }
        if (!kept.empty()) {
            // The last line's odd bytes survive the trim unchanged.
            EXPECT_NE(kept.find("\xff\xfe kept"), std::string::npos);
        }
    } else {
        EXPECT_TRUE(kept == old);
    }

    // A trim never rewrote the old file in place: whoever still had it open sees all of it.
    struct stat oldInfo {};
    ::fstat(oldFile, &oldInfo);
    ::close(oldFile);
    // A replaced file leaves the old handle at its full old size, while an appended file shows the
    // new size through the same handle.
    EXPECT_EQ(static_cast<std::size_t>(oldInfo.st_size), trimmed ? old.size() : content.size());
    EXPECT_EQ(modeOf(dayFile("2024-03-05")), 0600u);
    // No temporary file from the replacement is left behind in the folder.
    EXPECT_EQ(entryNames(logs_), std::vector<std::string>{"lumenvale-2024-03-05.log"});

    // The size count follows the file: the next line is appended, or trims again once past the cap.
    const std::string after = prefix + "after\n";
    writer().log("after", FileLogLevel::error);
    writer().waitUntilHandled();
    const std::string next = today();
    // The cap is checked against the size after the trim, not against the old file's size.
    if (content.size() + after.size() <= LogFileWriter::maxDailySize) {
        EXPECT_TRUE(next == content + after);
    } else {
        EXPECT_LE(next.size(), LogFileWriter::trimTarget);
        EXPECT_TRUE(next.ends_with("\n" + after));
    }
}

// Worked case OneByteOverTheCapTrims: the old file is 52,425 hundred-byte lines plus an 80-byte
// last line, 5,242,580 bytes. Adding 301 bytes passes the cap that 300 reached exactly, so the
// writer keeps 41,939 full lines and the last line (4,193,980 bytes), then the batch. In the last
// case the batch alone exceeds the target, so nothing old is kept.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TrimTest,
    ::testing::Values(TrimCase{"ReachingTheCapExactlyIsAppended", 5'242'580, 300, 5'242'880},
                      TrimCase{"OneByteOverTheCapTrims", 5'242'580, 301, 4'193'980 + 301},
                      TrimCase{"HundredByteLinesKeepTheNewest41940", 5'242'800, 300, 4'194'300},
                      TrimCase{"ABatchLargerThanTheTargetStandsAlone", 1'048'600, 4'194'305, 4'194'305}),
    [](const auto& info) { return std::string(info.param.name); });

// 2024-02-26 is eight days before 2024-03-05, since 2024 has February 29, and 2024-02-27 is seven.
// Names that are not valid day files stay, and so does a folder named like an old one.
TEST_F(LogFileWriterTest, CleanupDeletesDayFilesDated8DaysBackAndLeavesEverythingElse) {
    const std::vector<std::string> kept{
        "lumenvale-2024-02-27.log",  // 7 days back
        "lumenvale-2024-03-05.log",
        "lumenvale-2024-03-06.log",
        "lumenvale-2024-02-30.log",
        "lumenvale-notadate.log",
        "lumenvale-2024-01-01.txt",
        "lumenvale-2024-01-01.log.gz",
        "notes.log",
        "other-2024-01-01.log",
    };
    const std::vector<std::string> deleted{"lumenvale-2024-02-26.log", "lumenvale-2023-12-31.log"};
    // Running just after midnight and just before the next one shows that the cut goes by calendar
    // date, not by hours elapsed.
    for (auto [hour, minute, second] : {std::tuple{0, 0, 1}, std::tuple{23, 59, 59}}) {
        SCOPED_TRACE(hour);
        fs::create_directories(logs_);
        for (const auto& names : {kept, deleted}) {
            for (const auto& name : names) {
                writeFile(logs_ / name, "x\n");
            }
        }
        fs::create_directory(logs_ / "lumenvale-2020-01-01.log");
        setWall(2024, 3, 5, hour, minute, second);

        settled(writer().cleanupOldLogs(), "the clean-up");

        std::vector<std::string> expected = kept;
        expected.push_back("lumenvale-2020-01-01.log");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entryNames(logs_), expected);
        fs::remove_all(logs_);
    }
}

TEST_F(LogFileWriterTest, ExportZipsTheDayFilesInDateOrderWithWhatWaitedAndDiscardRemovesItsFolder) {
    fs::create_directories(logs_);
    // The files are written out of date order, so the archive's order must come from the dates.
    for (const char* day : {"2024-03-03", "2024-03-01", "2024-03-02"}) {
        writeFile(dayFile(day), std::string(day) + "\n");
    }
    writeFile(logs_ / "notes.txt", "not a log\n");
    writer().log("waiting", FileLogLevel::info);

    // The export writes the waiting line first, so today's file joins the archive.
    auto result = settled(writer().exportLogs(), "the export");
    ASSERT_TRUE(result.ok()) << result.error().description();
    const fs::path archive = result.value();
    EXPECT_EQ(archive.filename(), "Lumenvale-logs-2024-03-05.zip");
    const fs::path folder = archive.parent_path();
    EXPECT_EQ(folder.parent_path(), temp_);
    // The archive sits alone in a new private folder, with a 36-character name, under the writer's
    // temporary folder.
    EXPECT_EQ(folder.filename().string().size(), 36u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(entryNames(folder), std::vector<std::string>{archive.filename().string()});

    EXPECT_EQ(outputOf("/usr/bin/unzip", {"-Z1", archive.string()}),
              "lumenvale-2024-03-01.log\nlumenvale-2024-03-02.log\nlumenvale-2024-03-03.log\n"
              "lumenvale-2024-03-05.log\n");
    EXPECT_EQ(outputOf("/usr/bin/unzip", {"-p", archive.string(), "lumenvale-2024-03-05.log"}),
              "[2024-03-05 14:07:09] [INFO] waiting\n");

    // Discarding removes the whole folder, not just the archive.
    writer().discardExport(archive);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(entryNames(temp_).empty());
}

TEST_F(LogFileWriterTest, ExportIgnoresTheArchiversOptionVariables) {
    // Both variables name an option that does not exist, yet the export still succeeds.
    ScopedEnvironment options("ZIPOPT", "--no-such-option");
    ScopedEnvironment command("ZIP", "--no-such-option");
    writer().log("line", FileLogLevel::error);
    auto result = settled(writer().exportLogs(), "the export");
    EXPECT_TRUE(result.ok());
}

TEST_F(LogFileWriterTest, FoldersOfEarlierExportsGoOnceTheirArchiveIsRemoved) {
    writer().log("line", FileLogLevel::error);
    auto first = settled(writer().exportLogs(), "the export");
    ASSERT_TRUE(first.ok());
    auto second = settled(writer().exportLogs(), "the export");
    ASSERT_TRUE(second.ok());
    EXPECT_NE(first.value().parent_path(), second.value().parent_path());
    EXPECT_TRUE(fs::exists(first.value()));

    // After only the archive is removed, the next export deletes its folder, while the second
    // export's folder, whose archive remains, stays.
    fs::remove(first.value());  // what a caller that only removes the archive leaves behind
    auto third = settled(writer().exportLogs(), "the export");
    ASSERT_TRUE(third.ok());
    EXPECT_FALSE(fs::exists(first.value().parent_path()));
    EXPECT_TRUE(fs::exists(second.value()));

    destroyWriter();
    EXPECT_TRUE(entryNames(temp_).empty()) << "the writer removes its export folders when it ends";
}

TEST_F(LogFileWriterTest, ExportWithoutDayFilesFindsNoLogs) {
    const std::vector<std::pair<const char*, std::function<void()>>> setups{
        {"empty folder",
         [] {
         }},
        {"no day file",
         [this] {
             writeFile(logs_ / "notes.log", "x\n");
             writeFile(logs_ / "lumenvale-1.txt", "x\n");
         }},
        {"no folder",
         [this] {
             fs::remove_all(logs_);
         }},
    };
    // The writer is made before the setups, which then run in order on that one writer; the last
    // setup removes the log folder altogether.
    writer();
    for (const auto& [name, setup] : setups) {
        SCOPED_TRACE(name);
        setup();
        auto result = settled(writer().exportLogs(), "the export");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, LogFileError::Kind::noLogsFound);
        EXPECT_EQ(result.error().description(), "No log files found");
        // A failed export leaves nothing in the temporary folder.
        EXPECT_TRUE(entryNames(temp_).empty());
    }
}

TEST_F(LogFileWriterTest, ExportReportsAFailedArchiverAndLeavesNoFolder) {
    // /bin/false runs and exits nonzero, while the other path cannot be started at all; both
    // report zipFailed.
    for (const char* program : {"/bin/false", "/nonexistent/zip"}) {
        SCOPED_TRACE(program);
        // The writer is rebuilt so that the program given next takes effect.
        destroyWriter();
        writer(program).log("line", FileLogLevel::error);
        auto result = settled(writer().exportLogs(), "the export");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, LogFileError::Kind::zipFailed);
        EXPECT_TRUE(entryNames(temp_).empty());
    }
}

// Only an absolute XDG_STATE_HOME is used; an unset, empty or relative value falls back to
// $HOME/.local/state.
TEST(LogFileDirectory, FollowsTheXdgStateHome) {
    struct Case {
        const char* xdgStateHome;  // nullptr: unset
        const char* expected;
    };
    for (const Case& c : {Case{"/data/state", "/data/state/Lumenvale/Logs"},
                          Case{nullptr, "/home/someone/.local/state/Lumenvale/Logs"},
                          Case{"", "/home/someone/.local/state/Lumenvale/Logs"},
                          Case{"relative/state", "/home/someone/.local/state/Lumenvale/Logs"}}) {
        SCOPED_TRACE(c.xdgStateHome ? c.xdgStateHome : "unset");
        ScopedEnvironment home("HOME", "/home/someone");
        ScopedEnvironment state("XDG_STATE_HOME", c.xdgStateHome);
        EXPECT_EQ(LogFileWriter::defaultLogDirectory(), fs::path(c.expected));
    }
}

// Lines reach only the innermost capture; once it ends, the outer capture receives lines again and
// holds none of the inner ones.
TEST(FileLog, CapturesGoToTheInnermostCaptureAndRestoreThePreviousOne) {
    LogCapture outer;
    {
        LogCapture inner;
        fileLog("🔑 inner", FileLogLevel::security);
        EXPECT_TRUE(inner.contains(FileLogLevel::security, "inner"));
        EXPECT_FALSE(inner.contains(FileLogLevel::info, "inner"));
    }
    fileLog("outer", FileLogLevel::warning);
    EXPECT_EQ(outer.lines(), (std::vector<LogCapture::Line>{{FileLogLevel::warning, "outer"}}));
}

// The commit appears in parentheses after the version only when the build string is not empty. The
// second line's wording is not checked, and the hardware line is uname's machine plus the
// processor family.
TEST(FileLog, TheStartHeaderIsThreeInfoLinesInOrderWithTheBuildsCommitWhenItIsKnown) {
    struct utsname system {};
    ASSERT_EQ(::uname(&system), 0);
    const std::pair<std::string, std::string> builds[] = {
        {"0123456789ab", std::string("Lumenvale v") + LUMENVALE_VERSION + " (0123456789ab) started"},
        {"", std::string("Lumenvale v") + LUMENVALE_VERSION + " started"},
    };
    for (const auto& [build, versionLine] : builds) {
        SCOPED_TRACE(build);
        LogCapture logs;
        LogFileWriter::logStartupHeader(build);
        auto lines = logs.lines();
        ASSERT_EQ(lines.size(), 3u) << logs;
        for (const auto& line : lines) {
            EXPECT_EQ(line.level, FileLogLevel::info);
        }
        EXPECT_EQ(lines[0].message, versionLine);
        EXPECT_FALSE(lines[1].message.empty());
        EXPECT_EQ(lines[2].message, std::string("Hardware: ") + system.machine + " (" +
                                        processorFamily(processorVendor()) + ")");
    }
}

// Surrounding spaces are trimmed, an unknown vendor comes back trimmed, and an empty one becomes
// "unknown".
TEST(ProcessorFamily, NamesTheVendorTheProcessorReports) {
    const std::pair<std::string_view, std::string_view> vendors[] = {
        {"GenuineIntel", "Intel"},     {"AuthenticAMD", "AMD"},
        {"HygonGenuine", "Hygon"},     {"CentaurHauls", "Zhaoxin"},
        {"  Shanghai  ", "Zhaoxin"},   {"ARM", "ARM"},
        {" NewVendor  ", "NewVendor"}, {"", "unknown"},
    };
    for (const auto& [vendor, family] : vendors) {
        EXPECT_EQ(processorFamily(vendor), family) << "\"" << vendor << "\"";
    }
#if defined(__x86_64__)
    EXPECT_EQ(processorVendor().size(), 12u) << "CPUID spells the vendor in twelve characters";
#endif
}

TEST(LogFileWriterExit, LinesStillWaitingAreWrittenWhenTheProcessExitsNormally) {
    // The statement runs in a fresh process that runs this body again, so that the process-wide writer is
    // made there; the folder reaches it through the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent makes the folder and passes it on in LUMENVALE_EXIT_TEST_FOLDER; the child,
    // rerunning this body, finds the variable and uses that folder instead of making another.
    fs::path root;
    std::optional<ScopedEnvironment> inherited;
    if (const char* folder = std::getenv("LUMENVALE_EXIT_TEST_FOLDER")) {
        root = folder;
    } else {
        char pattern[] = "/tmp/lumenvale-exit-log-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        inherited.emplace("LUMENVALE_EXIT_TEST_FOLDER", pattern);
    }
    // In both processes, the process-wide writer's default folder lands under root.
    ScopedEnvironment state("XDG_STATE_HOME", (root / "state").c_str());
    EXPECT_EXIT(
        {
            setFileLogSink({});  // test processes drop uncaptured lines; this one wants the writer
            fileLog("waiting at exit", FileLogLevel::info);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    // Back in the parent, the day files are read; the line logged just before exit must be the
    // last line written.
    std::string written;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root / "state" / "Lumenvale" / "Logs", ignored)) {
        written += readFile(entry.path()).value_or("");
    }
    EXPECT_TRUE(written.ends_with("] [INFO] waiting at exit\n")) << written;
    fs::remove_all(root, ignored);
}

// Awaits the clean-up and then returns true, so the completion handler can record that it
// finished.
Task<bool> cleanupThenTrue(const LogFileClient& client) {
    co_await client.cleanupOldLogs();
    co_return true;
}

// The live client and fileLog reach the process-wide writer; the test gives it a folder of its own.
TEST(LogFileClientLive, FileLogWritesTheDayFileAndTheClientExportsAndDiscardsIt) {
    char pattern[] = "/tmp/lumenvale-live-log-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    ScopedEnvironment state("XDG_STATE_HOME", (root / "state").c_str());
    // TMPDIR sends the client's exports into root, which the archive's location check relies on.
    ScopedEnvironment temporary("TMPDIR", root.c_str());
    // Test processes drop uncaptured lines; this test wants them in the writer.
    struct WriterSink {
        FileLogSink previous = setFileLogSink({});
        // Puts the previous sink back even when an assertion ends the test early.
        ~WriterSink() { setFileLogSink(std::move(previous)); }
    } writerSink;

    fileLog("🚨 live line", FileLogLevel::error);
    // The shared writer is waited on so the day file and its folder exist before the folder mode
    // is checked.
    LogFileWriter::shared().waitUntilHandled();
    EXPECT_EQ(LogFileWriter::defaultLogDirectory(), root / "state" / "Lumenvale" / "Logs");
    EXPECT_EQ(modeOf(LogFileWriter::shared().logDirectory()), 0700u);

    // Spawned work runs only when the manual executor is driven, so runUntilIdle must finish it
    // before the result is read.
    auto executor = std::make_shared<ManualExecutor>();
    const LogFileClient client = LogFileClient::liveValue();
    std::optional<Result<fs::path, LogFileError>> exported;
    auto handle = spawn(
        executor, [&client] { return client.exportLogs(); },
        [&exported](Result<fs::path, LogFileError> result) { exported = std::move(result); });
    ASSERT_TRUE(executor->runUntilIdle());
    ASSERT_TRUE(exported.has_value());
    ASSERT_TRUE(exported->ok());
    const fs::path archive = exported->value();
    EXPECT_EQ(archive.parent_path().parent_path(), root);
    EXPECT_NE(outputOf("/usr/bin/unzip", {"-p", archive.string()}).find("] [ERROR] 🚨 live line\n"),
              std::string::npos);

    client.discardExport(archive);
    EXPECT_FALSE(fs::exists(archive.parent_path()));

    bool cleaned = false;
    auto cleanup = spawn(
        executor, [&client] { return cleanupThenTrue(client); }, [&cleaned](bool done) { cleaned = done; });
    ASSERT_TRUE(executor->runUntilIdle());
    EXPECT_TRUE(cleaned);

    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace lumenvale
