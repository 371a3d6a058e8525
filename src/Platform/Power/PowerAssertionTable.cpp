/*
 * Keeps release closures in a map keyed by a counter, all under one mutex.
 */
#include "Platform/Power/PowerAssertionTable.h"

#include <cerrno>

namespace lumenvale {

PowerAssertionTable& PowerAssertionTable::shared() {
    // Never destroyed: what it holds ends with the process anyway.
    static auto* const table = new PowerAssertionTable();
    return *table;
}

std::uint32_t PowerAssertionTable::add(Release release) {
    std::lock_guard lock(mutex_);
    std::uint32_t id = nextId_++;
    // Once the counter wraps it yields 0, which is skipped so that 0 never identifies a hold.
    if (id == 0) {
        id = nextId_++;
    }
    entries_.emplace(id, std::move(release));
    return id;
}

std::int32_t PowerAssertionTable::release(std::uint32_t id) {
    Release release;
    {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(id);
        if (found == entries_.end()) {
            return -ENOENT;
        }
        // The closure is taken out and run after unlocking, so it may call back into the table. A
        // repeat release of the same id gets -ENOENT, and an empty closure reports 0.
        release = std::move(found->second);
        entries_.erase(found);
    }
    return release ? release() : 0;
}

std::size_t PowerAssertionTable::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace lumenvale
