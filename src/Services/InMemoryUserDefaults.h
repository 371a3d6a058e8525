#pragma once

#include <mutex>

#include "Services/UserDefaults.h"

namespace lumenvale {

// User defaults that live as long as the object: for tests and previews.
class InMemoryUserDefaults final : public UserDefaults {
public:
    InMemoryUserDefaults() = default;
    explicit InMemoryUserDefaults(nlohmann::json values);

    std::optional<nlohmann::json> get(std::string_view key) const override;
    bool set(std::string_view key, nlohmann::json value) override;
    bool remove(std::string_view key) override;

    // Every key and value, as one JSON object.
    nlohmann::json snapshot() const;

private:
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace lumenvale
