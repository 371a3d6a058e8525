#include "Services/JsonFileUserDefaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "Services/AtomicFile.h"
#include "Services/FileLog.h"
#include "Services/InMemoryUserDefaults.h"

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

// The stored object; an empty one for a missing, corrupt or non-object file. None when the file exists
// but cannot be read, so that a write does not throw its contents away.
std::optional<nlohmann::json> readObject(const fs::path& file) {
    std::string text;
    switch (readFile(file, text)) {
        case ReadOutcome::missing:
            return nlohmann::json::object();
        case ReadOutcome::failed:
            return std::nullopt;
        case ReadOutcome::contents:
            break;
    }
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        return nlohmann::json::object();
    }
    return parsed;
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
    auto object = readObject(file_);
    if (!object) {
        return std::nullopt;
    }
    auto found = object->find(key);
    if (found == object->end()) {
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
    auto object = readObject(file_);
    if (!object) {
        return false;
    }
    if (value) {
        (*object)[std::string(key)] = std::move(*value);
    } else if (object->erase(std::string(key)) == 0) {
        return true;
    }
    std::string text;
    try {
        text = object->dump();
    } catch (const nlohmann::json::exception&) {
        return false;  // text that is not UTF-8 cannot be stored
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
