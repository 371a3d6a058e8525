#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <variant>

#include "Runtime/Effect.h"
#include "Runtime/RuntimeIssue.h"

namespace lumenvale {

namespace detail {
inline std::uint64_t nextPresentationId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}
}  // namespace detail

// An optional child state with an identity: every new child gets a new identity, so that replacing one
// child with another (even an equal one) ends the first one's effects. Equality compares the states only.
template <class ChildState>
class PresentationState {
public:
    PresentationState() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): presenting reads as assignment
    PresentationState(ChildState state) : value_(std::move(state)), id_(detail::nextPresentationId()) {}
    PresentationState& operator=(ChildState state) {
        value_ = std::move(state);
        id_ = detail::nextPresentationId();
        return *this;
    }
    PresentationState& operator=(std::nullopt_t) {
        reset();
        return *this;
    }

    void reset() {
        value_.reset();
        id_ = 0;
    }

    bool hasValue() const { return value_.has_value(); }
    explicit operator bool() const { return value_.has_value(); }
    ChildState* operator->() { return &*value_; }
    const ChildState* operator->() const { return &*value_; }
    ChildState& operator*() { return *value_; }
    const ChildState& operator*() const { return *value_; }
    const std::optional<ChildState>& optional() const { return value_; }
    std::uint64_t id() const { return id_; }

    bool operator==(const PresentationState& other) const { return value_ == other.value_; }

private:
    std::optional<ChildState> value_;
    std::uint64_t id_ = 0;
};

// What a parent action carries for a presented child: one of the child's actions, or the dismissal.
template <class ChildAction>
struct PresentationAction {
    struct Presented {
        ChildAction action;
        // The identity of the child whose effect sent the action; 0 for one sent from outside (a view),
        // which goes to whichever child is presented. Not part of equality.
        std::uint64_t sender = 0;
        bool operator==(const Presented& other) const { return action == other.action; }
    };
    struct Dismiss {
        bool operator==(const Dismiss&) const = default;
    };

    static PresentationAction presented(ChildAction action, std::uint64_t sender = 0) {
        return {Presented{std::move(action), sender}};
    }
    static PresentationAction dismiss() { return {Dismiss{}}; }

    const ChildAction* presentedAction() const {
        auto* presented = std::get_if<Presented>(&value);
        return presented ? &presented->action : nullptr;
    }
    std::uint64_t sender() const {
        auto* presented = std::get_if<Presented>(&value);
        return presented ? presented->sender : 0;
    }
    bool isDismiss() const { return std::holds_alternative<Dismiss>(value); }

    bool operator==(const PresentationAction&) const = default;

    std::variant<Presented, Dismiss> value;
};

namespace detail {
struct PresentationCancelID {
    std::uint64_t id;
    bool operator==(const PresentationCancelID&) const = default;
};
}  // namespace detail

}  // namespace lumenvale

template <>
struct std::hash<lumenvale::detail::PresentationCancelID> {
    std::size_t operator()(const lumenvale::detail::PresentationCancelID& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.id);
    }
};

namespace lumenvale {

// Runs a presented child inside its parent's reduction:
//  - a child action runs the child's reducer first (its effects end with the child); with no child it is
//    dropped and reported;
//  - what a child's effects send carries that child's identity, and is dropped silently once that child
//    has been cleared or replaced (an immediate send still waiting when the parent ended the child);
//  - then the parent's own reduction runs;
//  - a dismissal clears the child after the parent has seen it;
//  - a child that was cleared or replaced has its effects cancelled.
// `extract` returns the parent action's presentation payload (or null); `embed` wraps one back.
template <class ParentState, class ParentAction, class Child, class Extract, class Embed, class ParentReduce>
Effect<ParentAction> reducePresented(ParentState& state, const ParentAction& action,
                                     PresentationState<typename Child::State>& slot, Child& child,
                                     Extract extract, Embed embed, ParentReduce parentReduce) {
    using ChildAction = typename Child::Action;
    const std::uint64_t presentedId = slot.id();
    const bool hadChild = slot.hasValue();

    Effect<ParentAction> childEffect;
    const PresentationAction<ChildAction>* presentation = extract(action);
    if (presentation) {
        if (const ChildAction* childAction = presentation->presentedAction()) {
            if (const auto sender = presentation->sender(); sender != 0 && sender != presentedId) {
                return Effect<ParentAction>::none();
            }
            if (!hadChild) {
                reportRuntimeIssue(std::string("A child action arrived while no child is presented (") +
                                   typeid(Child).name() + "); it was dropped.");
            } else {
                childEffect = child.reduce(*slot, *childAction)
                                  .map([embed, presentedId](ChildAction sent) {
                                      return embed(PresentationAction<ChildAction>::presented(std::move(sent),
                                                                                              presentedId));
                                  })
                                  .cancellable(detail::PresentationCancelID{presentedId});
            }
        }
    }

    Effect<ParentAction> parentEffect = parentReduce(state, action);

    if (presentation && presentation->isDismiss() && slot.id() == presentedId) {
        slot.reset();
    }

    Effect<ParentAction> cancelEnded;
    if (hadChild && slot.id() != presentedId) {
        cancelEnded = Effect<ParentAction>::cancel(detail::PresentationCancelID{presentedId});
    }
    return Effect<ParentAction>::merge(std::move(childEffect), std::move(parentEffect),
                                       std::move(cancelEnded));
}

}  // namespace lumenvale
