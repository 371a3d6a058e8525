/*
 * Implements cancellation tokens whose callbacks live in a map keyed by increasing ids, with a
 * Registration that erases its entry through a weak pointer. A child links to its parent through
 * such a registration held in the child, so the parent's cancel cascades to the child while a
 * destroyed child drops out of the parent's map.
 */
#include "Runtime/CancelToken.h"

#include <utility>
#include <vector>

namespace lumenvale {

CancelToken::Registration& CancelToken::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        reset();
        token_ = std::move(other.token_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void CancelToken::Registration::reset() {
    if (auto token = token_.lock()) {
        token->remove(id_);
    }
    token_.reset();
    id_ = 0;
}

std::shared_ptr<CancelToken> CancelToken::child() {
    auto token = make();
    std::weak_ptr<CancelToken> weakChild = token;
    token->parentRegistration_ = onCancel([weakChild] {
        if (auto child = weakChild.lock()) {
            child->cancel();
        }
    });
    return token;
}

CancelToken::Registration CancelToken::onCancel(std::function<void()> callback) {
    if (cancelled_) {
        callback();
        return {};
    }
    const auto id = nextId_++;
    callbacks_.emplace(id, std::move(callback));
    return Registration(weak_from_this(), id);
}

void CancelToken::cancel() {
    if (cancelled_) {
        return;
    }
    cancelled_ = true;
    // Keeps the token alive while callbacks run, since one may release the last outside reference
    // to it.
    auto self = shared_from_this();
    // Callbacks may cancel or release other registrations of this token: take them out first.
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    for (auto& [id, callback] : callbacks) {
        callback();
    }
}

}  // namespace lumenvale
