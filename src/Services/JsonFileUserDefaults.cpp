#include "Services/JsonFileUserDefaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>

#include "Services/AtomicFile.h"
#include "Services/FileLog.h"
#include "Services/InMemoryUserDefaults.h"
#include "Services/LenientJson.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;

enum class ReadOutcome { contents, missing, failed };

ReadOutcome readFile(const fs::path& file, std::string& contents) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::failed;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            return ReadOutcome::contents;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadOutcome::failed;
        }
        contents.append(buffer, static_cast<std::size_t>(n));
    }
}

// What the file holds, as far as it can be read.
struct Stored {
    nlohmann::json object = nlohmann::json::object();
    std::string text;  // the bytes as read
    // Nothing could be read from bytes that are there (not JSON, or not an object).
    bool unreadable = false;
    // Values had to be replaced to read the rest.
    bool repaired = false;
};

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// An empty object for a missing, empty or unreadable file. None when the file exists but cannot be read,
// so that a write does not throw its contents away.
std::optional<Stored> readStored(const fs::path& file) {
    Stored stored;
    switch (readFile(file, stored.text)) {
        case ReadOutcome::missing:
            return stored;
        case ReadOutcome::failed:
            return std::nullopt;
        case ReadOutcome::contents:
            break;
    }
    auto parsed = parseLenientJson(stored.text);
    if (parsed && parsed->value.is_object()) {
        stored.object = std::move(parsed->value);
        stored.repaired = parsed->repaired;
    } else {
        stored.unreadable = !isBlank(stored.text);
    }
    return stored;
}

std::string localTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return std::string(text, length);
}

// Writes `bytes` to a new 0600 file beside `file`, named after it and the time ("defaults.unreadable-
// 2025-03-14-090000.json"); an existing name is never reused. None when no copy could be made.
std::optional<fs::path> writeDatedCopy(const fs::path& file, const std::string& bytes) {
    const std::string base = file.stem().string() + ".unreadable-" + localTimestamp();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string suffix = attempt == 1 ? std::string() : "-" + std::to_string(attempt);
        const fs::path copy = file.parent_path() / (base + suffix + file.extension().string());
        UniqueFd fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return std::nullopt;
        }
        const bool written = ::fchmod(fd.get(), 0600) == 0 && !writeAll(fd.get(), bytes) &&
                             ::fsync(fd.get()) == 0 && !fd.close();
        if (!written) {
            std::error_code ignored;
            fs::remove(copy, ignored);
            return std::nullopt;
        }
        return copy;
    }
    return std::nullopt;
}

// Before a write replaces bytes that could not be read whole, a copy of them is kept beside the file, so
// that nothing the user set is lost silently. False when no copy could be made: the file is then left alone.
bool keepCopyBeforeReplacing(const fs::path& file, const Stored& stored) {
    if (!stored.unreadable && !stored.repaired) {
        return true;
    }
    const auto copy = writeDatedCopy(file, stored.text);
    if (!copy) {
        fileLog("⚠️ The user defaults file " + file.string() +
                    " could not be read and no copy of it could be kept; it is left as it is",
                FileLogLevel::error);
        return false;
    }
    fileLog(
        std::string(stored.unreadable ? "⚠️ The user defaults file could not be read"
                                      : "⚠️ Some values of the user defaults file could not be read") +
            "; it was kept as " + copy->string() + " before a new one is written",
        FileLogLevel::warning);
    return true;
}

bool createPrivateFolder(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    const auto parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !createPrivateFolder(parent)) {
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        return errno == EEXIST;
    }
    // Whatever the umask says, the folder is ours alone.
    return ::chmod(folder.c_str(), 0700) == 0;
}

bool replaceFile(const fs::path& file, const std::string& text) {
    if (!createPrivateFolder(file.parent_path())) {
        return false;
    }
    return replaceFileAtomically(file, 0600, text).ok();
}

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) {
        return entry->pw_dir;
    }
    return {};
}

}  // namespace

JsonFileUserDefaults::JsonFileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<nlohmann::json> JsonFileUserDefaults::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto stored = readStored(file_);
    if (!stored) {
        return std::nullopt;
    }
    auto found = stored->object.find(key);
    if (found == stored->object.end()) {
        return std::nullopt;
    }
    return *found;
}

bool JsonFileUserDefaults::set(std::string_view key, nlohmann::json value) {
    return update(key, std::move(value));
}

bool JsonFileUserDefaults::remove(std::string_view key) {
    return update(key, std::nullopt);
}

bool JsonFileUserDefaults::update(std::string_view key, std::optional<nlohmann::json> value) {
    std::lock_guard lock(mutex_);
    auto stored = readStored(file_);
    if (!stored) {
        return false;
    }
    nlohmann::json& object = stored->object;
    if (value) {
        object[std::string(key)] = std::move(*value);
    } else if (object.erase(std::string(key)) == 0) {
        return true;
    }
    std::string text;
    try {
        text = object.dump();
    } catch (const nlohmann::json::exception&) {
        return false;  // text that is not UTF-8 cannot be stored
    }
    if (!keepCopyBeforeReplacing(file_, *stored)) {
        return false;
    }
    return replaceFile(file_, text);
}

std::filesystem::path liveUserDefaultsFile() {
    fs::path configHome;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute()) {
        configHome = xdg;
    } else if (auto home = homeFolder(); !home.empty()) {
        configHome = home / ".config";
    } else {
        return {};
    }
    return configHome / "Lumenvale" / "defaults.json";
}

std::shared_ptr<UserDefaults> makeLiveUserDefaults() {
    auto file = liveUserDefaultsFile();
    if (file.empty()) {
        fileLog("⚠️ No home folder for the user defaults; settings are kept in memory only",
                FileLogLevel::warning);
        return std::make_shared<InMemoryUserDefaults>();
    }
    return std::make_shared<JsonFileUserDefaults>(std::move(file));
}

}  // namespace lumenvale
