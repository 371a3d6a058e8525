/*
 * Keeps a store's cancellation ids, each mapped to weak tokens, and owns its running effects by
 * raw-pointer key until they untrack themselves. `cancel` and `cancelAll` move their list out
 * before acting, so callbacks that register, unregister or untrack during cancellation change the
 * fresh map rather than the one being walked. `setReducing` flushes the waiters that `whenIdle`
 * queued during a reduction.
 */
#include "Runtime/EffectRegistry.h"

#include <algorithm>
#include <utility>

#include "Runtime/RunningEffect.h"

namespace lumenvale {

EffectRegistry::EffectRegistry(std::shared_ptr<MainExecutor> executor,
                               std::shared_ptr<const DependencyValues> dependencies)
    : executor_(std::move(executor)),
      dependencies_(std::move(dependencies)),
      rootToken_(CancelToken::make()) {}

EffectRegistry::~EffectRegistry() {
    cancelAll();
}

void EffectRegistry::registerCancellable(const CancelID& id, const std::shared_ptr<CancelToken>& token) {
    auto& tokens = cancellables_[id];
    // Pruning expired tokens here stops a reused id from growing its list with ended effects.
    std::erase_if(tokens, [](const std::weak_ptr<CancelToken>& t) { return t.expired(); });
    tokens.push_back(token);
}

void EffectRegistry::unregisterCancellable(const CancelID& id, const std::shared_ptr<CancelToken>& token) {
    auto found = cancellables_.find(id);
    if (found == cancellables_.end()) {
        return;
    }
    std::erase_if(found->second, [&](const std::weak_ptr<CancelToken>& t) {
        auto locked = t.lock();
        return !locked || locked == token;
    });
    // An id with no tokens left is erased, so `cancel` finds nothing for it.
    if (found->second.empty()) {
        cancellables_.erase(found);
    }
}

void EffectRegistry::cancel(const CancelID& id) {
    auto found = cancellables_.find(id);
    if (found == cancellables_.end()) {
        return;
    }
    auto tokens = std::move(found->second);
    // Tokens registered under this id during the loop are not cancelled by this call.
    cancellables_.erase(found);
    for (auto& weak : tokens) {
        if (auto token = weak.lock()) {
            token->cancel();
        }
    }
}

void EffectRegistry::track(const std::shared_ptr<RunningEffect>& effect) {
    running_[effect.get()] = effect;
}

void EffectRegistry::untrack(const RunningEffect* effect) {
    running_.erase(effect);
}

void EffectRegistry::cancelAll() {
    // Effects started from now on hang under a fresh root and run normally.
    std::exchange(rootToken_, CancelToken::make())->cancel();
    // Whatever still runs was started under another token: end it too.
    auto running = std::move(running_);
    // A moved-from map is valid but unspecified, so it is cleared before effects untrack from it.
    running_.clear();
    for (auto& [raw, effect] : running) {
        effect->cancel();
    }
}

void EffectRegistry::setReducing(bool reducing) {
    reducing_ = reducing;
    if (reducing_) {
        return;
    }
    auto waiters = std::move(idleWaiters_);
    idleWaiters_.clear();
    for (auto& waiter : waiters) {
        waiter();
    }
}

void EffectRegistry::whenIdle(std::function<void()> work) {
    if (!reducing_) {
        work();
        return;
    }
    idleWaiters_.push_back(std::move(work));
}

}  // namespace lumenvale
