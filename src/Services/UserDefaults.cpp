/*
 * Typed reads over the abstract store, plus a fresh in-memory store for tests.
 */
#include "Services/UserDefaults.h"

#include "Services/InMemoryUserDefaults.h"

namespace lumenvale {

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto value = get(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

bool UserDefaults::boolean(std::string_view key) const {
    auto value = get(key);
    // A stored false and a non-boolean value both give false.
    return value && value->is_boolean() && value->get<bool>();
}

UserDefaultsKey::Value UserDefaultsKey::testValue() {
    return std::make_shared<InMemoryUserDefaults>();
}

}  // namespace lumenvale
