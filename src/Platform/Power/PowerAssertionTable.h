#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace lumenvale {

// The holds this process has taken, by identifier, each with how to let it go. An entry that is dropped
// without release() still lets go (its closure owns the resource). Thread-safe.
class PowerAssertionTable {
public:
    using Release = std::function<std::int32_t()>;

    static PowerAssertionTable& shared();

    // A new identifier, never 0.
    std::uint32_t add(Release release);
    // 0, the release's own status, or -ENOENT for an identifier that is not held.
    std::int32_t release(std::uint32_t id);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Release> entries_;
    std::uint32_t nextId_ = 1;
};

}  // namespace lumenvale
