/*
 * Holds the overlay opacities shared by every overlay window and tells observers of each
 * single-field write before it is stored. Each public update is a fixed sequence of write calls,
 * so an observer gets one Change per field, in that order, each carrying the values with only that
 * field replaced. A token from observe removes its entry by id through a weak pointer to the
 * shared self_ cell, so releasing a token after its manager is gone does nothing.
 */
#include "Services/LiveOpacityManager.h"

#include <algorithm>

namespace lumenvale {

LiveOpacityManager& LiveOpacityManager::shared() {
    static auto* instance = new LiveOpacityManager();  // never destroyed: views may observe it until exit
    return *instance;
}

template <class Field, class Value>
void LiveOpacityManager::write(Property property, Field Values::*field, Value value) {
    // next starts as a copy of the current values with only this field replaced; values_ is
    // written only after every observer ran, so an observer reading the manager still sees the old
    // state.
    Change change{property, values_};
    change.next.*field = value;
    // Deliver to a snapshot, skipping observers removed by an earlier one during this delivery.
    const auto snapshot = observers_;
    for (const auto& entry : snapshot) {
        const bool stillObserving = std::any_of(observers_.begin(), observers_.end(),
                                                [&](const Entry& e) { return e.id == entry.id; });
        if (stillObserving) {
            (*entry.observer)(change);
        }
    }
    values_.*field = value;
}

void LiveOpacityManager::syncOpacities(double colorOpacity, double videoOpacity) {
    write(Property::colorOpacity, &Values::colorOpacity, colorOpacity);
    write(Property::videoOpacity, &Values::videoOpacity, videoOpacity);
    write(Property::isGestureActive, &Values::isGestureActive, false);
    write(Property::activeGestureType, &Values::activeGestureType, GestureType::none);
}

void LiveOpacityManager::updateColorOpacity(double opacity) {
    write(Property::colorOpacity, &Values::colorOpacity, opacity);
    write(Property::isGestureActive, &Values::isGestureActive, true);
    write(Property::activeGestureType, &Values::activeGestureType, GestureType::color);
}

void LiveOpacityManager::updateVideoOpacity(double opacity) {
    write(Property::videoOpacity, &Values::videoOpacity, opacity);
    write(Property::isGestureActive, &Values::isGestureActive, true);
    write(Property::activeGestureType, &Values::activeGestureType, GestureType::video);
}

ObserverToken LiveOpacityManager::observe(Observer observer) {
    const auto id = nextId_++;
    observers_.push_back(Entry{id, std::make_shared<Observer>(std::move(observer))});
    // The token captures a weak pointer to self_ rather than this; once the manager is destroyed,
    // self_ is released and lock() fails, so the erase is skipped.
    std::weak_ptr<LiveOpacityManager*> weak = self_;
    return ObserverToken([weak, id] {
        if (auto self = weak.lock()) {
            std::erase_if((*self)->observers_, [id](const Entry& entry) { return entry.id == id; });
        }
    });
}

}  // namespace lumenvale
