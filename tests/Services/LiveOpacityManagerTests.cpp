/*
 * Tests LiveOpacityManager's defaults, its shared instance and its change notifications.
 * recordDuring reads the manager's values inside each callback, which shows that observers hear of
 * a change before the value is written. An update notifies every property it sets, in the order
 * colorOpacity, videoOpacity, isGestureActive, activeGestureType, even when a value is unchanged.
 * The parameterised cases start from {0.4, 0.6, true, color} and chain their expected steps. The
 * remaining tests cover several observers, ending an observation by destroying or cancelling its
 * token, doing that from inside a callback, and a token that outlives its manager.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Services/LiveOpacityManager.h"

namespace lumenvale {

using Property = LiveOpacityManager::Property;
using GestureType = LiveOpacityManager::GestureType;
using Values = LiveOpacityManager::Values;

// Lets gtest print Values in failure messages. It is declared in the manager's namespace so
// argument-dependent lookup finds it.
static std::ostream& operator<<(std::ostream& out, const Values& v) {
    return out << "{color " << v.colorOpacity << ", video " << v.videoOpacity << ", gesture "
               << v.isGestureActive << ", type " << static_cast<int>(v.activeGestureType) << "}";
}

namespace {

// What an observer saw: the property about to change, the value the manager still held, and the next values.
struct Seen {
    Property property;
    Values before;
    Values next;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "property " << static_cast<int>(seen.property) << " before " << seen.before << " next "
               << seen.next;
}

// The token lives until the function returns, so only changes made by act are recorded.
std::vector<Seen> recordDuring(LiveOpacityManager& manager, const std::function<void()>& act) {
    std::vector<Seen> seen;
    auto token = manager.observe([&](const LiveOpacityManager::Change& change) {
        // manager.values() here is what the manager still holds, because the callback runs before
        // the write.
        seen.push_back({change.property, manager.values(), change.next});
    });
    act();
    return seen;
}

TEST(LiveOpacityManager, StartsWithTheDefaultsOfAFreshLock) {
    LiveOpacityManager manager;
    // Exact double comparisons hold because the stored values are these same literals.
    EXPECT_EQ(manager.colorOpacity(), 0.9);
    EXPECT_EQ(manager.videoOpacity(), 1.0);
    EXPECT_FALSE(manager.isGestureActive());
    EXPECT_EQ(manager.activeGestureType(), GestureType::none);
}

TEST(LiveOpacityManager, SharedIsOneInstance) {
    EXPECT_EQ(&LiveOpacityManager::shared(), &LiveOpacityManager::shared());
}

struct WriteCase {
    const char* name;
    std::function<void(LiveOpacityManager&)> act;
    // Each step: which property changes and the values once it has.
    std::vector<std::pair<Property, Values>> steps;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

// Every case starts from a manager whose slider moved: {0.4, 0.6, true, color}.
class LiveOpacityWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(LiveOpacityWrites, NotifyBeforeEachValueIsWrittenInDeclarationOrder) {
    LiveOpacityManager manager;
    // Sync sets both opacities, and the color update then makes the gesture active with type
    // color.
    manager.syncOpacities(0.4, 0.6);
    manager.updateColorOpacity(0.4);
    const Values start{0.4, 0.6, true, GestureType::color};
    ASSERT_EQ(manager.values(), start);

    const auto seen = recordDuring(manager, [&] { GetParam().act(manager); });

    std::vector<Seen> expected;
    Values before = start;
    // Each step's before is the previous step's after. For the video case, the second Seen goes
    // from {0.4, 0.33, true, color} to the same values, and only the third changes the type to
    // video.
    for (const auto& [property, after] : GetParam().steps) {
        expected.push_back({property, before, after});
        before = after;
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(manager.values(), before);
}

// The slider updates always notify three properties. Sync notifies four and clears the gesture to
// false and none.
INSTANTIATE_TEST_SUITE_P(
    Operations, LiveOpacityWrites,
    ::testing::Values(
        WriteCase{"ColorSliderLeavesVideoAlone",
                  [](LiveOpacityManager& m) { m.updateColorOpacity(0.25); },
                  {{Property::colorOpacity, {0.25, 0.6, true, GestureType::color}},
                   {Property::isGestureActive, {0.25, 0.6, true, GestureType::color}},
                   {Property::activeGestureType, {0.25, 0.6, true, GestureType::color}}}},
        WriteCase{"VideoSliderLeavesColorAlone",
                  [](LiveOpacityManager& m) { m.updateVideoOpacity(0.33); },
                  {{Property::videoOpacity, {0.4, 0.33, true, GestureType::color}},
                   {Property::isGestureActive, {0.4, 0.33, true, GestureType::color}},
                   {Property::activeGestureType, {0.4, 0.33, true, GestureType::video}}}},
        // The sliders deliver 0 to 1; whatever arrives is kept as it is, not clamped or rounded.
        WriteCase{"ValuesAreTakenAsGiven",
                  [](LiveOpacityManager& m) { m.updateColorOpacity(1.5); },
                  {{Property::colorOpacity, {1.5, 0.6, true, GestureType::color}},
                   {Property::isGestureActive, {1.5, 0.6, true, GestureType::color}},
                   {Property::activeGestureType, {1.5, 0.6, true, GestureType::color}}}},
        WriteCase{"SyncBringsBackTheSnapshotAndClearsTheGesture",
                  [](LiveOpacityManager& m) { m.syncOpacities(0.9, 1.0); },
                  {{Property::colorOpacity, {0.9, 0.6, true, GestureType::color}},
                   {Property::videoOpacity, {0.9, 1.0, true, GestureType::color}},
                   {Property::isGestureActive, {0.9, 1.0, false, GestureType::color}},
                   {Property::activeGestureType, {0.9, 1.0, false, GestureType::none}}}},
        // A second screen's view syncs with the same values: every write still notifies.
        WriteCase{"EqualValuesStillNotify",
                  [](LiveOpacityManager& m) { m.updateColorOpacity(0.4); },
                  {{Property::colorOpacity, {0.4, 0.6, true, GestureType::color}},
                   {Property::isGestureActive, {0.4, 0.6, true, GestureType::color}},
                   {Property::activeGestureType, {0.4, 0.6, true, GestureType::color}}}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// Both observers get exactly one colorOpacity change, carrying the new value 0.5.
TEST(LiveOpacityManager, EveryOverlayObservingSeesASliderChange) {
    LiveOpacityManager manager;
    manager.syncOpacities(0.8, 1.0);
    std::vector<double> primary, secondary;
    auto primaryToken = manager.observe([&](const LiveOpacityManager::Change& c) {
        if (c.property == Property::colorOpacity)
            primary.push_back(c.next.colorOpacity);
    });
    auto secondaryToken = manager.observe([&](const LiveOpacityManager::Change& c) {
        if (c.property == Property::colorOpacity)
            secondary.push_back(c.next.colorOpacity);
    });
    manager.updateColorOpacity(0.5);
    EXPECT_EQ(primary, std::vector<double>{0.5});
    EXPECT_EQ(secondary, std::vector<double>{0.5});
}

TEST(LiveOpacityManager, AnEndedObservationHearsNothingMore) {
    LiveOpacityManager manager;
    int calls = 0;
    {
        auto token = manager.observe([&](const LiveOpacityManager::Change&) { ++calls; });
        manager.updateVideoOpacity(0.5);
        // One update made three calls: videoOpacity, isGestureActive and activeGestureType.
        EXPECT_EQ(calls, 3);
    }
    manager.updateVideoOpacity(0.4);
    EXPECT_EQ(calls, 3);
}

TEST(LiveOpacityManager, ObserversMayEndObservationsWhileBeingTold) {
    LiveOpacityManager manager;
    std::optional<ObserverToken> first, second;
    int firstCalls = 0, secondCalls = 0;
    // The first observer ends its own observation and the second's on the first change it hears.
    first = manager.observe([&](const LiveOpacityManager::Change&) {
        ++firstCalls;
        first.reset();
        second.reset();
    });
    second = manager.observe([&](const LiveOpacityManager::Change&) { ++secondCalls; });
    manager.updateColorOpacity(0.3);
    // The first observer is not called for the remaining properties of the same update, and the
    // second is never called.
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(manager.colorOpacity(), 0.3);
}

TEST(LiveOpacityManager, ATokenMayOutliveItsManager) {
    ObserverToken token;
    {
        LiveOpacityManager manager;
        token = manager.observe([](const LiveOpacityManager::Change&) {});
    }
    // Cancelling after the manager is gone must leave the token inactive without touching the
    // manager.
    token.cancel();  // must not touch the destroyed manager (caught under ASan)
    EXPECT_FALSE(token.isActive());
}

}  // namespace
}  // namespace lumenvale
