/*
 * Keeps the name the user gave the background video in the user defaults, as a JSON object that
 * pairs the copy's path with that name. `load` returns the name only when the stored object is
 * well formed, its path equals the one asked for, and the name is not empty. Without a
 * user-defaults dependency, `load` returns none and `save` and `forget` do nothing.
 */
#include "Models/BackgroundVideoName.h"

#include <nlohmann/json.hpp>

#include "Runtime/DependencyValues.h"
#include "Services/UserDefaults.h"

namespace lumenvale {

std::optional<std::string> BackgroundVideoName::load(const std::string& copyPath) {
    const auto& defaults = dependency<UserDefaultsKey>();
    const auto stored = defaults ? defaults->get(defaultsKey::backgroundVideoName) : std::nullopt;
    // A missing value, or one that is not a JSON object, counts as no recorded name.
    if (!stored || !stored->is_object()) {
        return std::nullopt;
    }
    const auto copy = stored->find("copy");
    const auto name = stored->find("name");
    // For example, a record for "/a.mp4" gives no name when "/b.mp4" is asked for; an empty name
    // gives none too.
    if (copy == stored->end() || name == stored->end() || !copy->is_string() || !name->is_string() ||
        copy->get<std::string>() != copyPath || name->get<std::string>().empty()) {
        return std::nullopt;
    }
    return name->get<std::string>();
}

void BackgroundVideoName::save(const std::string& copyPath, const std::string& name) {
    if (const auto& defaults = dependency<UserDefaultsKey>()) {
        nlohmann::json value{{"copy", copyPath}, {"name", name}};
        try {
            (void)value.dump();  // a name that is not UTF-8 cannot be stored; the copy's own name shows then
        } catch (const nlohmann::json::exception&) {
            // The old entry is removed rather than kept, so `load` no longer returns a name chosen
            // for an earlier file.
            defaults->remove(defaultsKey::backgroundVideoName);
            return;
        }
        defaults->set(defaultsKey::backgroundVideoName, std::move(value));
    }
}

void BackgroundVideoName::forget() {
    if (const auto& defaults = dependency<UserDefaultsKey>()) {
        defaults->remove(defaultsKey::backgroundVideoName);
    }
}

}  // namespace lumenvale
