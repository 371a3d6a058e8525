#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Runtime/ObserverToken.h"

namespace lumenvale {

// The overlay opacities while locked. Every overlay window draws with these values, so a slider on the
// primary screen changes all screens at once. Holds nothing across launches: saving the new opacities is
// the root feature's job. Main thread only.
class LiveOpacityManager {
public:
    enum class GestureType { none, color, video };

    // The observable values, in declaration order.
    enum class Property { colorOpacity, videoOpacity, isGestureActive, activeGestureType };

    struct Values {
        double colorOpacity = 0.9;
        double videoOpacity = 1.0;
        bool isGestureActive = false;  // a slider moved since the last syncOpacities
        GestureType activeGestureType = GestureType::none;

        bool operator==(const Values&) const = default;
    };

    // Delivered before a value is written, once per value written, also when it does not change. The
    // manager still holds the old values; `next` is what they will be once this write is done.
    struct Change {
        Property property;
        Values next;
    };
    using Observer = std::function<void(const Change&)>;

    // The one instance of the app, created on first use and never destroyed.
    static LiveOpacityManager& shared();

    LiveOpacityManager() = default;
    LiveOpacityManager(const LiveOpacityManager&) = delete;
    LiveOpacityManager& operator=(const LiveOpacityManager&) = delete;

    double colorOpacity() const { return values_.colorOpacity; }
    double videoOpacity() const { return values_.videoOpacity; }
    bool isGestureActive() const { return values_.isGestureActive; }
    GestureType activeGestureType() const { return values_.activeGestureType; }
    const Values& values() const { return values_; }

    // An overlay view appearing: takes the settings' opacities and forgets the last slider movement.
    void syncOpacities(double colorOpacity, double videoOpacity);
    // A slider moved. Values are taken as given (the sliders deliver 0 to 1).
    void updateColorOpacity(double opacity);
    void updateVideoOpacity(double opacity);

    // Observers may add or remove observers (themselves included) while they are told of a change.
    ObserverToken observe(Observer observer);

private:
    template <class Field, class Value>
    void write(Property property, Field Values::*field, Value value);

    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Observer> observer;
    };

    Values values_;
    std::vector<Entry> observers_;
    std::uint64_t nextId_ = 1;
    // Lets tokens outlive a test's instance safely.
    std::shared_ptr<LiveOpacityManager*> self_ = std::make_shared<LiveOpacityManager*>(this);
};

}  // namespace lumenvale
