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

class EffectContext;

// What one store's effects share: the executor, the dependencies current at their creation, the ids that
// cancel them and the set of effects still running. Main thread only.
class EffectRuntime : public std::enable_shared_from_this<EffectRuntime> {
public:
    EffectRuntime(std::shared_ptr<MainExecutor> executor, std::shared_ptr<const DependencyValues> dependencies);
    ~EffectRuntime();

    MainExecutor& executor() const { return *executor_; }
    const std::shared_ptr<MainExecutor>& sharedExecutor() const { return executor_; }
    const std::shared_ptr<const DependencyValues>& dependencies() const { return dependencies_; }
    void setDependencies(std::shared_ptr<const DependencyValues> values) { dependencies_ = std::move(values); }

    // The token every effect of the store hangs under; cancelled when the store goes away.
    const std::shared_ptr<CancelToken>& rootToken() const { return rootToken_; }

    // Registers `token` under `id` until the returned registration is dropped.
    void registerCancellable(const CancelID& id, const std::shared_ptr<CancelToken>& token);
    void unregisterCancellable(const CancelID& id, const std::shared_ptr<CancelToken>& token);
    void cancel(const CancelID& id);

    void track(const std::shared_ptr<EffectContext>& context);
    void untrack(const EffectContext* context);
    std::size_t runningEffectCount() const { return running_.size(); }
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
    std::unordered_map<const EffectContext*, std::shared_ptr<EffectContext>> running_;
    bool reducing_ = false;
    std::vector<std::function<void()>> idleWaiters_;
};

}  // namespace lumenvale
