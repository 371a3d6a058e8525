#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace lumenvale {

// A node in the tree of cancellation: cancelling a token cancels everything registered under it, at once
// and on the main thread. Tokens are main-thread objects.
class CancelToken : public std::enable_shared_from_this<CancelToken> {
public:
    // Removes its callback from the token when destroyed, so long-lived tokens do not collect dead entries.
    class Registration {
    public:
        Registration() = default;
        Registration(std::weak_ptr<CancelToken> token, std::uint64_t id) : token_(std::move(token)), id_(id) {}
        Registration(Registration&& other) noexcept { *this = std::move(other); }
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { reset(); }
        void reset();

    private:
        std::weak_ptr<CancelToken> token_;
        std::uint64_t id_ = 0;
    };

    static std::shared_ptr<CancelToken> make() { return std::shared_ptr<CancelToken>(new CancelToken()); }

    // A token cancelled together with this one (and on its own). Born cancelled when this one is.
    std::shared_ptr<CancelToken> child();

    // Runs `callback` when the token is cancelled; at once when it already is.
    [[nodiscard]] Registration onCancel(std::function<void()> callback);

    void cancel();
    bool isCancelled() const { return cancelled_; }

private:
    CancelToken() = default;
    void remove(std::uint64_t id) { callbacks_.erase(id); }

    bool cancelled_ = false;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks_;
    Registration parentRegistration_;
};

}  // namespace lumenvale
