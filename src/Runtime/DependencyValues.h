#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "Runtime/RuntimeIssue.h"

namespace lumenvale {

enum class DependencyContext { live, test, preview };

// A dependency key is a type with
//   using Value = ...;
//   static Value testValue();                 // placeholders that report a runtime issue when used
//   static Value previewValue();              // optional; the live value when absent
//   static const char* name();                // optional; names the key in runtime issues
// Live values are registered by the layer that can build them (the platform layer) and built once per
// process on first use.
template <class Key>
concept DependencyKey = requires {
    typename Key::Value;
    { Key::testValue() } -> std::convertible_to<typename Key::Value>;
};

class DependencyValues {
public:
    explicit DependencyValues(DependencyContext context) : context_(context) {}
    DependencyValues(const DependencyValues& other);
    DependencyValues& operator=(const DependencyValues&) = delete;

    DependencyContext context() const { return context_; }

    template <DependencyKey Key>
    const typename Key::Value& get() const;

    template <DependencyKey Key>
    void set(typename Key::Value value) {
        std::lock_guard lock(mutex_);
        values_[typeid(Key)] = std::make_shared<typename Key::Value>(std::move(value));
    }

    // The values in effect on this thread: those of the innermost DependencyScope, else the process default.
    static const DependencyValues& current();
    static std::shared_ptr<const DependencyValues> currentShared();

    // The values used outside any scope. The app sets the live values here; test mains set test values.
    static void setProcessDefault(std::shared_ptr<const DependencyValues> values);

    // Registers how the live value of Key is built. Called once per key by the platform layer at start-up.
    template <DependencyKey Key>
    static void registerLiveValue(std::function<typename Key::Value()> factory);

private:
    template <DependencyKey Key>
    static std::shared_ptr<void> liveValue();

    using Factory = std::function<std::shared_ptr<void>()>;
    static std::mutex& registryMutex();
    static std::unordered_map<std::type_index, Factory>& liveFactories();
    static std::unordered_map<std::type_index, std::shared_ptr<void>>& liveCache();

    DependencyContext context_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

// Makes `values` current on this thread until the scope ends. Scopes nest.
class DependencyScope {
public:
    explicit DependencyScope(std::shared_ptr<const DependencyValues> values);
    ~DependencyScope();
    DependencyScope(const DependencyScope&) = delete;
    DependencyScope& operator=(const DependencyScope&) = delete;

private:
    std::shared_ptr<const DependencyValues> values_;
    const DependencyScope* previous_;
    friend class DependencyValues;
};

// A copy of `base` with the overrides applied, for one store or one scope.
std::shared_ptr<const DependencyValues> withDependencies(const DependencyValues& base,
                                                         const std::function<void(DependencyValues&)>& overrides);

// The current value of a dependency.
template <DependencyKey Key>
const typename Key::Value& dependency() {
    return DependencyValues::current().get<Key>();
}

template <class Key>
std::string dependencyName() {
    if constexpr (requires { Key::name(); }) {
        return Key::name();
    } else {
        return typeid(Key).name();
    }
}

template <DependencyKey Key>
void DependencyValues::registerLiveValue(std::function<typename Key::Value()> factory) {
    std::lock_guard lock(registryMutex());
    liveFactories()[typeid(Key)] = [factory = std::move(factory)]() -> std::shared_ptr<void> {
        return std::make_shared<typename Key::Value>(factory());
    };
    liveCache().erase(typeid(Key));
}

template <DependencyKey Key>
std::shared_ptr<void> DependencyValues::liveValue() {
    Factory factory;
    {
        std::lock_guard lock(registryMutex());
        if (auto cached = liveCache().find(typeid(Key)); cached != liveCache().end()) {
            return cached->second;
        }
        if (auto found = liveFactories().find(typeid(Key)); found != liveFactories().end()) {
            factory = found->second;
        }
    }
    if (!factory) {
        return nullptr;
    }
    auto value = factory();  // outside the lock: a live value may read other live values
    std::lock_guard lock(registryMutex());
    return liveCache().try_emplace(typeid(Key), std::move(value)).first->second;
}

template <DependencyKey Key>
const typename Key::Value& DependencyValues::get() const {
    {
        std::lock_guard lock(mutex_);
        if (auto found = values_.find(typeid(Key)); found != values_.end()) {
            return *static_cast<const typename Key::Value*>(found->second.get());
        }
    }
    std::shared_ptr<void> value;
    switch (context_) {
        case DependencyContext::test:
            value = std::make_shared<typename Key::Value>(Key::testValue());
            break;
        case DependencyContext::preview:
            if constexpr (requires { Key::previewValue(); }) {
                value = std::make_shared<typename Key::Value>(Key::previewValue());
                break;
            }
            [[fallthrough]];
        case DependencyContext::live:
            value = liveValue<Key>();
            if (!value) {
                reportRuntimeIssue("No live value is registered for the dependency " + dependencyName<Key>() +
                                   "; using its test value.");
                value = std::make_shared<typename Key::Value>(Key::testValue());
            }
            break;
    }
    std::lock_guard lock(mutex_);
    return *static_cast<const typename Key::Value*>(values_.try_emplace(typeid(Key), std::move(value)).first->second.get());
}

}  // namespace lumenvale
