#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Runtime/CancelID.h"
#include "Runtime/CancelToken.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/MainExecutor.h"

namespace lumenvale {

class RunningEffect;

// A store's registry of its running effects: the executor they resume on, the dependencies of the store,
// the ids that cancel them and the effects still running. Main thread only.
class EffectRegistry : public std::enable_shared_from_this<EffectRegistry> {
public:
    EffectRegistry(std::shared_ptr<MainExecutor> executor,
                   std::shared_ptr<const DependencyValues> dependencies);
    ~EffectRegistry();

    MainExecutor& executor() const { return *executor_; }
    const std::shared_ptr<MainExecutor>& sharedExecutor() const { return executor_; }
    const std::shared_ptr<const DependencyValues>& dependencies() const { return dependencies_; }

    // The token the store's effects hang under until `cancelAll` replaces it.
    const std::shared_ptr<CancelToken>& rootToken() const { return rootToken_; }

    // `token` is cancelled by `cancel(id)` until it is unregistered (the effect under it ended).
    void registerCancellable(const CancelID& id, const std::shared_ptr<CancelToken>& token);
    void unregisterCancellable(const CancelID& id, const std::shared_ptr<CancelToken>& token);
    void cancel(const CancelID& id);

    void track(const std::shared_ptr<RunningEffect>& effect);
    void untrack(const RunningEffect* effect);
    std::size_t runningCount() const { return running_.size(); }
    // Cancels every effect running now. Effects started later are not affected.
    void cancelAll();

    // Whether the store is reducing right now; a `co_await send` waits for it to finish.
    bool isReducing() const { return reducing_; }
    void setReducing(bool reducing);
    void whenIdle(std::function<void()> work);

private:
    std::shared_ptr<MainExecutor> executor_;
    std::shared_ptr<const DependencyValues> dependencies_;
    std::shared_ptr<CancelToken> rootToken_;
    std::unordered_map<CancelID, std::vector<std::weak_ptr<CancelToken>>> cancellables_;
    std::unordered_map<const RunningEffect*, std::shared_ptr<RunningEffect>> running_;
    bool reducing_ = false;
    std::vector<std::function<void()>> idleWaiters_;
};

}  // namespace lumenvale
