/*
 * Keeps user defaults in one JSON object guarded by a mutex. Every accessor locks it, get and
 * snapshot return copies, and set and remove always report success.
 */
#include "Services/InMemoryUserDefaults.h"

namespace lumenvale {

// A value that is not an object, such as an array or null, is dropped and the empty object stays,
// so lookups and erases by key keep working.
InMemoryUserDefaults::InMemoryUserDefaults(nlohmann::json values) {
    if (values.is_object()) {
        values_ = std::move(values);
    }
}

std::optional<nlohmann::json> InMemoryUserDefaults::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return *found;
}

bool InMemoryUserDefaults::set(std::string_view key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::move(value);
    return true;
}

bool InMemoryUserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    values_.erase(std::string(key));
    return true;
}

nlohmann::json InMemoryUserDefaults::snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace lumenvale
