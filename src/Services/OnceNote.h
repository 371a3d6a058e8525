#pragma once

#include <atomic>

namespace lumenvale {

// Something said once: the first `take` answers true, every later one false. Any thread.
class OnceNote {
public:
    bool take() { return !taken_.exchange(true); }

private:
    std::atomic<bool> taken_{false};
};

}  // namespace lumenvale
