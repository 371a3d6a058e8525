#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Presentation.h"

namespace lumenvale {

enum class ButtonRole { none, cancel, destructive };

template <class Action>
struct AlertButton {
    std::string label;
    ButtonRole role = ButtonRole::none;
    std::optional<Action> action;  // none: the button only dismisses
    bool operator==(const AlertButton&) const = default;
};

// An alert the view shows while it is set: an identity, a title, buttons and an optional message.
template <class Action>
struct AlertState {
    std::string id;
    std::string title;
    std::vector<AlertButton<Action>> buttons;
    std::optional<std::string> message;
    bool operator==(const AlertState&) const = default;
};

// Alerts are presented like children without a reducer: any of their actions, or a dismissal, clears them.
template <class AlertAction>
void dismissAlertOn(PresentationState<AlertState<AlertAction>>& alert,
                    const PresentationAction<AlertAction>* alertAction) {
    if (alertAction) {
        alert.reset();
    }
}

}  // namespace lumenvale
