/*
 * A move-only holder of a removal callback that runs it at most once: on `cancel`, on destruction,
 * or when another token is move-assigned over it.
 */
#pragma once

#include <functional>
#include <utility>

namespace lumenvale {

// Keeps an observation alive; the observation ends when the token is destroyed or `cancel` is called.
class [[nodiscard]] ObserverToken {
public:
    ObserverToken() = default;
    explicit ObserverToken(std::function<void()> remove) : remove_(std::move(remove)) {}
    ObserverToken(ObserverToken&& other) noexcept : remove_(std::exchange(other.remove_, nullptr)) {}
    ObserverToken& operator=(ObserverToken&& other) noexcept {
        if (this != &other) {
            // The observation held now ends before the other one is taken over; self-assignment
            // does neither.
            cancel();
            remove_ = std::exchange(other.remove_, nullptr);
        }
        return *this;
    }
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { cancel(); }

    void cancel() {
        // Cleared before the call, so a reentrant `cancel` finds nothing to run.
        if (auto remove = std::exchange(remove_, nullptr)) {
            remove();
        }
    }
    bool isActive() const { return static_cast<bool>(remove_); }

private:
    std::function<void()> remove_;
};

}  // namespace lumenvale
