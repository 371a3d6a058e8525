#pragma once

// A root store as the app makes it, over the fakes of AppFeatureTestSupport.h, that records every action
// it reduces. Unlike TestStore it checks nothing by itself: it serves views and presenters, which send to
// the store on their own. Effects run only when the test drives the executor.

#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "App/AppFeature.h"
#include "App/AppFeatureTestSupport.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/NotificationCenter.h"
#include "Runtime/Store.h"
#include "Runtime/TestClock.h"

namespace lumenvale::testing {

struct RootStoreFixture {
    explicit RootStoreFixture(const std::function<void(AppFeature::State&)>& adjust = {},
                              const std::function<void(AppFeatureFakes&)>& prepare = {},
                              std::shared_ptr<MainExecutor> mainExecutor = nullptr,
                              const std::function<void(DependencyValues&)>& extraDependencies = {})
        : executor(std::make_shared<ManualExecutor>()), clock(std::make_shared<TestClock>(executor)) {
        if (prepare) {
            prepare(fakes);
        }
        dependencies = withDependencies(DependencyValues(DependencyContext::test), [&](DependencyValues& d) {
            fakes.install(d);
            d.set<ContinuousClockKey>(clock);
            d.set<NotificationCenterKey>(notifications);
            if (extraDependencies) {
                extraDependencies(d);
            }
        });
        AppFeature::State initial;
        {
            DependencyScope scope(dependencies);
            initial = AppFeature::State::initial();
        }
        if (adjust) {
            adjust(initial);
        }
        store = std::make_unique<Store<AppFeature>>(
            std::move(initial), AppFeature{},
            mainExecutor ? std::move(mainExecutor) : std::static_pointer_cast<MainExecutor>(executor),
            dependencies);
        store->setReductionHook([this](const AppFeature::Action& action, const AppFeature::State&) {
            reduced.push_back(action);
        });
    }

    // How many actions of one case the store has reduced.
    template <class Case>
    int count() const {
        int n = 0;
        for (const auto& action : reduced) {
            n += std::holds_alternative<Case>(action);
        }
        return n;
    }

    template <class Case>
    const Case* last() const {
        for (auto it = reduced.rbegin(); it != reduced.rend(); ++it) {
            if (const auto* found = std::get_if<Case>(&*it)) {
                return found;
            }
        }
        return nullptr;
    }

    AppFeatureFakes fakes;
    std::shared_ptr<ManualExecutor> executor;
    std::shared_ptr<TestClock> clock;
    std::shared_ptr<NotificationCenter> notifications = NotificationCenter::make();
    std::shared_ptr<const DependencyValues> dependencies;
    std::vector<AppFeature::Action> reduced;
    std::unique_ptr<Store<AppFeature>> store;
};

}  // namespace lumenvale::testing
