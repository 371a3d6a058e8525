#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "Services/UserDefaults.h"

namespace lumenvale {

// User defaults kept as one JSON object in a file. The file is read at every access, so two stores on the
// same file see each other's writes. Every write replaces the file atomically (a 0600 temporary file in the
// same folder, flushed to disk, renamed over it). A byte that is not UTF-8 reads as U+FFFD and a number
// that overflows a double as null, so the other keys still read; a file that cannot be read at all (not
// JSON, or not an object) reads as empty. Either way the file stays as it is until the next write, which
// first keeps a dated 0600 copy of it beside it and says so in a WARNING line.
class JsonFileUserDefaults final : public UserDefaults {
public:
    explicit JsonFileUserDefaults(std::filesystem::path file);

    std::optional<nlohmann::json> get(std::string_view key) const override;
    bool set(std::string_view key, nlohmann::json value) override;
    bool remove(std::string_view key) override;

    const std::filesystem::path& file() const { return file_; }

private:
    bool update(std::string_view key, std::optional<nlohmann::json> value);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
};

// $XDG_CONFIG_HOME/Lumenvale/defaults.json, with ~/.config when XDG_CONFIG_HOME is unset or not absolute;
// empty when there is no home folder either.
std::filesystem::path liveUserDefaultsFile();

// The live user defaults: the file above, or a store in memory (with a WARNING line) when there is no
// place for the file.
std::shared_ptr<UserDefaults> makeLiveUserDefaults();

}  // namespace lumenvale
