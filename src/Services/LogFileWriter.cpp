/*
 * Writes timestamped log lines to one file per local day in a private folder, doing all file work
 * on a single worker thread fed by a job queue. Callers post a bare line or a closure; submit
 * wraps a closure in a packaged task so that a future carries its result, and the destructor and
 * the atexit hook queue a final flush, close and export cleanup before the worker stops.
 * handleLine buffers formatted lines and flushes by count, severity or elapsed time; flush appends
 * while the day file stays within maxDailySize and otherwise trimAndAppend rewrites it down to
 * trimTarget. The worker also deletes old day files and zips them for export into private
 * temporary folders that it tracks until they are discarded.
 */
#include "Services/LogFileWriter.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>

#include "Services/AtomicFile.h"
#include "Services/ProcessorFamily.h"

extern char** environ;

namespace lumenvale {
namespace {

namespace fs = std::filesystem;

// Day files are named prefix + yyyy-MM-dd + ".log"; trim temporaries start with a dot, so they
// never match the day-file prefix.
constexpr std::string_view dayFilePrefix = "lumenvale-";
constexpr std::string_view trimFilePrefix = ".lumenvale-trim-";

std::tm localTime(std::chrono::system_clock::time_point moment) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm parts{};
    // localtime_r fills the caller's struct instead of the shared static one that localtime uses.
    localtime_r(&seconds, &parts);
    return parts;
}

std::string formatTime(const std::tm& parts, const char* format) {
    char text[32];
    // strftime returns 0 when the text does not fit in 32 bytes, giving an empty string; the two
    // formats used here are at most 19 characters.
    std::size_t length = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, length);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Counts years from March so the leap day falls last. E.g. 2024-03-01: year stays 2024, era 5,
    // yearOfEra 24, dayOfYear (153*0+2)/5+0 = 0, dayOfEra 24*365+6-0+0 = 8766, result
    // 5*146097+8766-719468 = 19783.
    year -= month <= 2;
    // Subtracting 399 makes the division round toward negative infinity for years before 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "yyyy-MM-dd", strictly; the day number of the date.
std::optional<std::int64_t> parseDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    auto number = [&](std::size_t from, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    auto year = number(0, 4);
    auto month = number(5, 2);
    auto day = number(8, 2);
    // Month and day ranges are checked here, the day against the month's real length below.
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) {
        return std::nullopt;
    }
    static constexpr int monthLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February of a leap year gets 29 days, so "2023-02-29" is refused and "2024-02-29" accepted.
    int length = monthLengths[*month - 1] + (*month == 2 && isLeapYear(*year) ? 1 : 0);
    if (*day > length) {
        return std::nullopt;
    }
    return daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
}

bool isDayFileName(const std::string& name) {
    // Only the prefix and the extension are checked; the date part is checked later by parseDay.
    return name.starts_with(dayFilePrefix) && fs::path(name).extension() == ".log";
}

// Creates the folder and its missing parents as private folders; an existing folder is left as it is.
void createPrivateDirectories(const fs::path& directory) {
    fs::path partial;
    for (const auto& component : directory) {
        partial /= component;
        // On any error other than EEXIST the remaining components are not attempted; the later
        // open of the day file then reports the failure.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return;
        }
    }
}

bool readWholeFile(const fs::path& path, std::string& content) {
    // O_NOFOLLOW makes open fail on a symbolic link instead of reading its target.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    content.clear();
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        content.reserve(static_cast<std::size_t>(info.st_size));
    }
    char chunk[1 << 16];
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried; any other error returns false, even after
        // part of the file was read.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        content.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ok;
}

// Opens a day file for appending, creating it private; an existing file is made private too.
int openDayFile(const fs::path& path, std::uintmax_t& size) {
    // O_APPEND puts every write at the current end and O_NOFOLLOW refuses a symbolic link; size
    // receives the existing length so that the cap in flush counts what is already there.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    size = 0;
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        size = static_cast<std::uintmax_t>(info.st_size);
        // The mode passed to open applies only when the file is created, so an existing file's
        // mode is checked and corrected here.
        if ((info.st_mode & 07777) != 0600) {
            ::fchmod(fd, 0600);
        }
    }
    return fd;
}

std::string newUuidText() {
    std::random_device source;
    unsigned char bytes[16];
    for (std::size_t i = 0; i < sizeof bytes; i += 4) {
        std::uint32_t value = source();
        std::memcpy(bytes + i, &value, 4);
    }
    // Byte 6's high nibble becomes 4 (version) and byte 8's top two bits 10 (variant); dashes go
    // before bytes 4, 6, 8 and 10, giving the 8-4-4-4-12 layout.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// The archiver's environment: ours without the variables through which it takes extra options.
std::vector<std::string> archiverEnvironment() {
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        if (text.starts_with("ZIPOPT=") || text.starts_with("ZIP=")) {
            continue;
        }
        result.emplace_back(text);
    }
    return result;
}

// Runs `program` with `arguments`, without a shell, its standard streams on the null device. The exit
// status, or nothing when it could not be started or did not exit normally.
std::optional<int> runQuietly(const fs::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argvStorage;
    // argv[0] is the program path itself; argv and envp point into the two storage vectors, which
    // must stay alive until posix_spawn returns.
    argvStorage.push_back(program.string());
    argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argvStorage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    auto environmentStorage = archiverEnvironment();
    std::vector<char*> envp;
    for (auto& variable : environmentStorage) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return std::nullopt;
    }
    // The three descriptors are reopened on the null device in the child only; the parent's
    // streams are untouched.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so zipProgram has to be a path to the program rather than
    // a bare name.
    int failed = posix_spawn(&pid, argvStorage[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return std::nullopt;
    }
    int status = 0;
    // A wait interrupted by a signal is retried; any other error gives up without a status.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    // A child ended by a signal counts as a failure, like one that could not be started.
    if (!WIFEXITED(status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

std::string osReleasePrettyName() {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream input(file);
        std::string line;
        while (std::getline(input, line)) {
            if (!line.starts_with("PRETTY_NAME=")) {
                continue;
            }
            std::string value = line.substr(std::strlen("PRETTY_NAME="));
            // Strips one pair of matching quotes, e.g. PRETTY_NAME="Example OS 1" gives Example OS
            // 1.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            std::string unescaped;
            for (std::size_t i = 0; i < value.size(); ++i) {
                // A backslash keeps the next character as it is, e.g. a\"b becomes a"b; a lone
                // trailing backslash is kept.
                if (value[i] == '\\' && i + 1 < value.size()) {
                    ++i;
                }
                unescaped += value[i];
            }
            // An empty value goes on to later lines and then to the second file; with no name in
            // either, the caller falls back to uname.
            if (!unescaped.empty()) {
                return unescaped;
            }
        }
    }
    return {};
}

}  // namespace

LogFileWriter::LogFileWriter(Options options)
    : options_(std::move(options)), lastFlushTime_(options_.monotonicClock()) {
    fs::path directory = options_.directory;
    // This job is queued before the worker starts, so the folder is created before any line is
    // written.
    post(Job{{}, FileLogLevel::info, [directory] {
                 createPrivateDirectories(directory);
             }});
    worker_ = std::thread([this] { run(); });
}

LogFileWriter::~LogFileWriter() {
    // The final job is queued before stopping_ is set, and run returns only once the queue is
    // empty, so this job and every line posted earlier are handled before join returns.
    post(Job{{}, FileLogLevel::info, [this] {
                 flush();
                 closeFile();
                 removeAllExportFolders();
             }});
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueChanged_.notify_one();
    worker_.join();
}

LogFileWriter& LogFileWriter::shared() {
    // Never destroyed, so that a line logged by another object's destructor at exit stays harmless.
    static LogFileWriter* writer = [] {
        auto* created = new LogFileWriter(Options{defaultLogDirectory()});
        // The lambda initialising writer runs once, so owner and the atexit hook are set up once,
        // in the creating process.
        static const pid_t owner = ::getpid();
        std::atexit([] {
            // A forked child that exits has no worker thread; only the process that made the writer waits.
            if (::getpid() != owner) {
                return;
            }
            LogFileWriter& instance = shared();
            // Blocks exit until the worker has run the final flush, close and export-folder
            // removal.
            instance
                .submit([&instance] {
                    instance.flush();
                    instance.closeFile();
                    instance.removeAllExportFolders();
                })
                .wait();
        });
        return created;
    }();
    return *writer;
}

fs::path LogFileWriter::defaultLogDirectory() {
    fs::path state;
    // XDG_STATE_HOME counts only when absolute; otherwise HOME, then the password database entry,
    // then ".local/state" below it. When all fail, home stays empty and the result is the relative
    // path .local/state/Lumenvale/Logs.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
        state = xdg;
    } else {
        fs::path home;
        if (const char* env = std::getenv("HOME"); env && env[0] != '\0') {
            home = env;
        } else {
            struct passwd entry {};
            struct passwd* found = nullptr;
            char storage[4096];
            // If the entry does not fit the 4096-byte buffer, getpwuid_r fails and home stays
            // empty.
            if (getpwuid_r(::getuid(), &entry, storage, sizeof storage, &found) == 0 && found) {
                home = found->pw_dir;
            }
        }
        state = home / ".local" / "state";
    }
    return state / "Lumenvale" / "Logs";
}

std::vector<std::string> LogFileWriter::startupHeaderLines(const std::string& build) {
    struct utsname system {};
    bool haveSystem = ::uname(&system) == 0;
    std::string os = osReleasePrettyName();
    // Without an os-release name the kernel release is used, e.g. "Linux 6.1.0", or just "Linux"
    // when uname failed.
    if (os.empty()) {
        os = haveSystem ? std::string("Linux ") + system.release : std::string("Linux");
    }
    const std::string machine = haveSystem ? system.machine : "";
    return {
        std::string("Lumenvale v") + LUMENVALE_VERSION + (build.empty() ? "" : " (" + build + ")") +
            " started",
        os,
        "Hardware: " + machine + " (" + processorFamily(processorVendor()) + ")",
    };
}

void LogFileWriter::logStartupHeader(const std::string& build) {
    fileLogInOrder(startupHeaderLines(build), FileLogLevel::info);
}

void LogFileWriter::log(std::string message, FileLogLevel level) {
    post(Job{std::move(message), level, {}});
}

void LogFileWriter::logLines(std::vector<std::string> messages, FileLogLevel level) {
    // The lines travel inside one job, so the worker handles them back to back with no line from
    // another caller between them.
    auto lines = std::make_shared<std::vector<std::string>>(std::move(messages));
    post(Job{{}, level, [this, lines, level] {
                 for (const auto& line : *lines) {
                     handleLine(line, level);
                 }
             }});
}

std::future<void> LogFileWriter::cleanupOldLogs() {
    return submit([this] { doCleanupOldLogs(); });
}

std::future<Result<fs::path, LogFileError>> LogFileWriter::exportLogs() {
    return submit([this] { return doExportLogs(); });
}

void LogFileWriter::discardExport(const fs::path& archive) {
    fs::path folder = archive.parent_path();
    {
        std::lock_guard lock(exportsMutex_);
        // Only a folder this writer created and still tracks is removed; any other path, or a
        // second call for the same archive, is ignored.
        if (exportFolders_.erase(folder) == 0) {
            return;
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void LogFileWriter::flushAndWait() {
    submit([this] { flush(); }).wait();
}

void LogFileWriter::waitUntilHandled() {
    submit([] {}).wait();
}

void LogFileWriter::post(Job job) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(queueMutex_);
        wasEmpty = queue_.empty();
        queue_.push_back(std::move(job));
    }
    // The worker is woken only when the queue goes from empty to non-empty; while it is non-empty,
    // the worker is busy with a batch or will find the queue non-empty when it checks its wait
    // condition.
    if (wasEmpty) {
        queueChanged_.notify_one();
    }
}

template <class Fn>
auto LogFileWriter::submit(Fn fn) -> std::future<decltype(fn())> {
    // packaged_task is move-only while Job's closure must be copyable, so the task is shared; an
    // exception from fn is stored in the future instead of reaching run's catch.
    auto task = std::make_shared<std::packaged_task<decltype(fn())()>>(std::move(fn));
    auto future = task->get_future();
    post(Job{{}, FileLogLevel::info, [task] {
                 (*task)();
             }});
    return future;
}

void LogFileWriter::run() {
    std::deque<Job> batch;
    for (;;) {
        {
            std::unique_lock lock(queueMutex_);
            // The whole queue is swapped out so the lock is held only for the swap; stopping_ ends
            // the loop only once the queue is empty.
            queueChanged_.wait(lock, [this] { return !queue_.empty() || stopping_; });
            if (queue_.empty()) {
                return;
            }
            batch.swap(queue_);
        }
        for (auto& job : batch) {
            try {
                if (job.work) {
                    job.work();
                } else {
                    handleLine(job.message, job.level);
                }
            } catch (...) {
                // A failure of the writer never reaches the callers, and the worker keeps going.
            }
        }
        batch.clear();
    }
}

void LogFileWriter::handleLine(const std::string& message, FileLogLevel level) {
    // Both clocks come from options_: the wall clock picks the day and the stamp, the monotonic
    // one measures the flush interval.
    const auto moment = options_.wallClock();
    const auto elapsedMoment = options_.monotonicClock();
    std::string day = dayText(moment);
    if (day != currentDate_) {
        flush();
        closeFile();
        currentDate_ = std::move(day);
    }
    const std::string& stamp = timestampText(moment);
    std::string_view name = levelName(level);
    std::string line;
    // The 7 extra bytes are the brackets, spaces and newline of "[stamp] [level] message\n": 1 + 3
    // + 2 + 1.
    line.reserve(stamp.size() + name.size() + message.size() + 7);
    line += '[';
    line += stamp;
    line += "] [";
    line += name;
    line += "] ";
    line += message;
    line += '\n';
    buffer_.push_back(std::move(line));

    // Error and security lines are written at once; others wait until flushLineCount lines are
    // buffered or flushInterval has passed since the last flush, checked only when a line arrives.
    if (buffer_.size() >= flushLineCount || level == FileLogLevel::error || level == FileLogLevel::security ||
        elapsedMoment - lastFlushTime_ >= flushInterval) {
        flush();
    }
}

void LogFileWriter::flush() {
    if (buffer_.empty()) {
        return;
    }
    openLogFile();
    // When the file cannot be opened the buffered lines are dropped, so the buffer does not grow
    // while the folder is unusable.
    if (fd_ < 0) {
        buffer_.clear();
        return;
    }
    std::size_t total = 0;
    for (const auto& line : buffer_) {
        total += line.size();
    }
    std::string data;
    data.reserve(total);
    for (const auto& line : buffer_) {
        data += line;
    }
    buffer_.clear();
    lastFlushTime_ = options_.monotonicClock();

    // Appends directly while the file stays within maxDailySize; past it the whole file is
    // rewritten by trimAndAppend.
    if (currentFileSize_ + data.size() <= maxDailySize) {
        if (const std::error_code failed = writeAll(fd_, data); !failed) {
            currentFileSize_ += data.size();
        } else {
            // After a failed write the size is read back from the file, since part of the data may
            // have been written.
            struct stat info {};
            if (::fstat(fd_, &info) == 0) {
                currentFileSize_ = static_cast<std::uintmax_t>(info.st_size);
            }
        }
        return;
    }
    trimAndAppend(data);
}

void LogFileWriter::openLogFile() {
    std::string today = dayText(options_.wallClock());
    if (today == currentDate_ && fd_ >= 0) {
        return;
    }
    closeFile();
    currentDate_ = today;
    createPrivateDirectories(options_.directory);
    fd_ = openDayFile(dayFilePath(currentDate_), currentFileSize_);
}

void LogFileWriter::trimAndAppend(const std::string& data) {
    const fs::path path = dayFilePath(currentDate_);
    // The descriptor is closed first because the file is replaced by rename and opened again
    // afterwards.
    closeFile();

    // Work on raw bytes: a line that is not valid UTF-8 must not cost the day's log.
    std::string old;
    std::string content;
    // When the old file cannot be read, the new file holds only the new lines.
    bool haveOld = readWholeFile(path, old);
    if (haveOld) {
        // Drop the oldest whole lines until what stays of them and the new lines fit in trimTarget.
        std::size_t cut = 0;
        bool dropAll = false;
        // E.g. trimTarget 100, old 120 bytes, data 30: whole lines are cut until at most 70 old
        // bytes remain. If no line feed is left, all old text goes, which also happens when data
        // alone exceeds trimTarget.
        while (!dropAll && (old.size() - cut) + data.size() > trimTarget) {
            std::size_t lineFeed = old.find('\n', cut);
            if (lineFeed == std::string::npos) {
                dropAll = true;
            } else {
                cut = lineFeed + 1;
            }
        }
        content.reserve((dropAll ? 0 : old.size() - cut) + data.size());
        if (!dropAll) {
            content.append(old, cut, std::string::npos);
        }
    }
    content += data;

    // A private temporary file renamed over the day file: a crash leaves the old or the new file, never a
    // truncated one. Its prefix lets the cleanup find one left behind.
    AtomicReplaceOptions options;
    options.temporaryPrefix = trimFilePrefix;
    if (replaceFileAtomically(path, 0600, content, options)) {
        // Reopening reads the new size, so later flushes measure the cap against the trimmed file.
        fd_ = openDayFile(path, currentFileSize_);
        return;
    }
    // The file could not be replaced: it stays whole, and the new lines are appended past the cap rather
    // than lost; the next write tries the trim again.
    fd_ = openDayFile(path, currentFileSize_);
    if (fd_ >= 0) {
        if (const std::error_code failed = writeAll(fd_, data); !failed) {
            currentFileSize_ += data.size();
        }
    }
}

void LogFileWriter::closeFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void LogFileWriter::doCleanupOldLogs() {
    std::error_code error;
    // A missing or unreadable folder leaves nothing to clean.
    fs::directory_iterator entries(options_.directory, error);
    if (error) {
        return;
    }
    const std::tm now = localTime(options_.wallClock());
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    const std::int64_t today = daysFromCivil(now.tm_year + 1900, static_cast<unsigned>(now.tm_mon + 1),
                                             static_cast<unsigned>(now.tm_mday));
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::error_code ignored;
        if (name.starts_with(trimFilePrefix)) {
            // Left behind by a trim that was interrupted.
            fs::remove(entry.path(), ignored);
            continue;
        }
        if (!isDayFileName(name) || entry.is_directory(ignored)) {
            continue;
        }
        std::string stem = entry.path().stem().string();
        auto day = parseDay(std::string_view(stem).substr(dayFilePrefix.size()));
        // A file more than maxAgeDays old is removed: with 7, a file dated the 1st stays on the
        // 8th and goes on the 9th. Names whose date does not parse, and future dates, are kept.
        if (day && today - *day > maxAgeDays) {
            fs::remove(entry.path(), ignored);
        }
    }
}

Result<fs::path, LogFileError> LogFileWriter::doExportLogs() {
    using Failure = Result<fs::path, LogFileError>;
    // Buffered lines are flushed so the archive includes them; folders of earlier exports that are
    // already empty stop being tracked.
    flush();
    removeEmptyExportFolders();

    std::error_code error;
    fs::directory_iterator entries(options_.directory, error);
    if (error) {
        return Failure::failure({LogFileError::Kind::noLogsFound});
    }
    std::vector<fs::path> files;
    for (const auto& entry : entries) {
        std::error_code ignored;
        if (isDayFileName(entry.path().filename().string()) && entry.is_regular_file(ignored)) {
            files.push_back(entry.path());
        }
    }
    if (files.empty()) {
        return Failure::failure({LogFileError::Kind::noLogsFound});
    }
    // For yyyy-MM-dd names, name order is date order.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });

    fs::path root = options_.temporaryRoot;
    if (root.empty()) {
        root = fs::temp_directory_path(error);
        if (error) {
            return Failure::failure({LogFileError::Kind::zipFailed});
        }
    }
    // A new private folder; mkdir refuses a name that already exists, so nobody can slip one in.
    fs::path folder;
    // Up to 8 random names are tried; only a name clash retries, any other mkdir error gives up.
    for (int attempt = 0; attempt < 8 && folder.empty(); ++attempt) {
        fs::path candidate = root / newUuidText();
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            folder = candidate;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (folder.empty()) {
        return Failure::failure({LogFileError::Kind::zipFailed});
    }
    {
        std::lock_guard lock(exportsMutex_);
        // The folder is tracked before zipping, so the cleanup at exit removes it even if the
        // export fails midway.
        exportFolders_.insert(folder);
    }

    fs::path archive = folder / ("Lumenvale-logs-" + dayText(options_.wallClock()) + ".zip");
    // -j stores each day file under its file name alone, without its folder path.
    std::vector<std::string> arguments{"-j", archive.string()};
    for (const auto& file : files) {
        arguments.push_back(file.string());
    }
    auto status = runQuietly(options_.zipProgram, arguments);
    if (!status || *status != 0) {
        // The archive is not returned on failure, so its folder and any partial archive are
        // removed here.
        discardExport(archive);
        return Failure::failure({LogFileError::Kind::zipFailed});
    }
    return archive;
}

void LogFileWriter::removeEmptyExportFolders() {
    std::lock_guard lock(exportsMutex_);
    for (auto it = exportFolders_.begin(); it != exportFolders_.end();) {
        // rmdir succeeds only on an empty folder, so one still holding its archive stays tracked;
        // one already gone is dropped too.
        if (::rmdir(it->c_str()) == 0 || errno == ENOENT) {
            it = exportFolders_.erase(it);
        } else {
            ++it;
        }
    }
}

void LogFileWriter::removeAllExportFolders() {
    std::set<fs::path> folders;
    {
        std::lock_guard lock(exportsMutex_);
        // The set is swapped out under the lock and the folders removed outside it, so
        // discardExport on another thread never waits on the deletions.
        folders.swap(exportFolders_);
    }
    for (const auto& folder : folders) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

fs::path LogFileWriter::dayFilePath(const std::string& day) const {
    return options_.directory / (std::string(dayFilePrefix) + day + ".log");
}

std::string LogFileWriter::dayText(std::chrono::system_clock::time_point moment) const {
    return formatTime(localTime(moment), "%Y-%m-%d");
}

const std::string& LogFileWriter::timestampText(std::chrono::system_clock::time_point moment) {
    // Many lines share a second; the local-time conversion is done once per second.
    const auto second = std::chrono::floor<std::chrono::seconds>(moment).time_since_epoch().count();
    if (second != stampSecond_) {
        stampSecond_ = second;
        stampText_ = formatTime(localTime(moment), "%Y-%m-%d %H:%M:%S");
    }
    return stampText_;
}

}  // namespace lumenvale
