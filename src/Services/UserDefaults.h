#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumenvale {

// The keys the app keeps in the user defaults.
namespace defaultsKey {
inline constexpr std::string_view settings = "Stillgate.Settings";
inline constexpr std::string_view appLanguage = "Lumenvale.AppLanguage";
inline constexpr std::string_view touchIDEnabled = "touchIDEnabled";
inline constexpr std::string_view backgroundVideoName = "Lumenvale.BackgroundVideoName";
}  // namespace defaultsKey

// A small store of JSON values by key that outlives the process. Never put a secret in it.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<nlohmann::json> get(std::string_view key) const = 0;
    // False when the value could not be kept; the previous value then stays.
    virtual bool set(std::string_view key, nlohmann::json value) = 0;
    virtual bool remove(std::string_view key) = 0;

    // None when the key is absent or holds something other than a string.
    std::optional<std::string> string(std::string_view key) const;
    // False when the key is absent or holds something other than a bool.
    bool boolean(std::string_view key) const;
};

// The process's user defaults. Tests get a fresh in-memory store each, without a runtime issue: the
// settings record is read whenever a root state is made.
struct UserDefaultsKey {
    using Value = std::shared_ptr<UserDefaults>;
    static Value testValue();
    static const char* name() { return "userDefaults"; }
};

}  // namespace lumenvale
