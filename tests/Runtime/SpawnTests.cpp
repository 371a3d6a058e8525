#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Runtime/ManualExecutor.h"
#include "Runtime/Spawn.h"
#include "Runtime/TestClock.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

struct SpawnFixture : ::testing::Test {
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(executor);
};

// A coroutine lambda's captures live in the lambda, not in its frame: spawn must keep the body until the
// task ends (AddressSanitizer reports a use after scope otherwise).
TEST_F(SpawnFixture, TheBodysCapturesLiveUntilItsTaskEnds) {
    std::optional<std::size_t> result;
    auto handle = spawn(
        executor,
        [clock = clock, text = std::string(200, 'x')]() -> Task<std::size_t> {
            co_await clock->sleep(1s);
            co_return text.size();
        },
        [&](std::size_t n) { result = n; });
    clock->advance(999ms);
    EXPECT_EQ(result, std::nullopt);
    clock->advance(1ms);
    EXPECT_EQ(result, 200u);
    EXPECT_FALSE(handle.isRunning());
}

TEST_F(SpawnFixture, DroppingTheHandleCancelsTheTaskAndReleasesTheBody) {
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    bool done = false;
    {
        auto handle = spawn(
            executor,
            [clock = clock, captured = std::move(captured)]() -> Task<> { co_await clock->sleep(1s); },
            [&] { done = true; });
        executor->runUntilIdle();
        EXPECT_TRUE(handle.isRunning());
    }
    EXPECT_TRUE(watch.expired());
    clock->advance(5s);
    EXPECT_FALSE(done);
}

}  // namespace
}  // namespace lumenvale
