/*
 * Tracks the dependency values in effect per thread through a thread-local pointer to the
 * innermost DependencyScope, falling back to a process-wide default guarded by its own mutex. Each
 * scope stores the previous pointer and restores it on destruction, so scopes must end in reverse
 * order of creation on the thread that made them.
 */
#include "Runtime/DependencyValues.h"

namespace lumenvale {
namespace {

thread_local const DependencyScope* currentScope = nullptr;

std::shared_ptr<const DependencyValues>& processDefault() {
    static std::shared_ptr<const DependencyValues> values =
        std::make_shared<DependencyValues>(DependencyContext::live);
    return values;
}

std::mutex& processDefaultMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// Copying locks only the source's map, so a copy can be taken while other threads read it or fill
// it lazily.
DependencyValues::DependencyValues(const DependencyValues& other) : context_(other.context_) {
    std::lock_guard lock(other.mutex_);
    values_ = other.values_;
}

std::mutex& DependencyValues::registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<std::type_index, DependencyValues::Factory>& DependencyValues::liveFactories() {
    static std::unordered_map<std::type_index, Factory> factories;
    return factories;
}

std::unordered_map<std::type_index, std::shared_ptr<void>>& DependencyValues::liveCache() {
    static std::unordered_map<std::type_index, std::shared_ptr<void>> cache;
    return cache;
}

const DependencyValues& DependencyValues::current() {
    // Inside a scope no lock is taken, because the pointer is thread-local.
    if (currentScope) {
        return *currentScope->values_;
    }
    std::lock_guard lock(processDefaultMutex());
    return *processDefault();
}

std::shared_ptr<const DependencyValues> DependencyValues::currentShared() {
    if (currentScope) {
        return currentScope->values_;
    }
    std::lock_guard lock(processDefaultMutex());
    return processDefault();
}

void DependencyValues::setProcessDefault(std::shared_ptr<const DependencyValues> values) {
    std::lock_guard lock(processDefaultMutex());
    processDefault() = std::move(values);
}

DependencyScope::DependencyScope(std::shared_ptr<const DependencyValues> values)
    : values_(std::move(values)), previous_(currentScope) {
    currentScope = this;
}

DependencyScope::~DependencyScope() { currentScope = previous_; }

std::shared_ptr<const DependencyValues> withDependencies(const DependencyValues& base,
                                                         const std::function<void(DependencyValues&)>& overrides) {
    auto copy = std::make_shared<DependencyValues>(base);
    // A null overrides function yields a plain copy of base.
    if (overrides) {
        overrides(*copy);
    }
    return copy;
}

}  // namespace lumenvale
