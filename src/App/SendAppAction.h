#pragma once

#include <type_traits>
#include <variant>

#include "App/AppFeature.h"
#include "Runtime/Store.h"

namespace lumenvale {

namespace detail {
template <class Case, class Variant>
struct IsCaseOf : std::false_type {};
template <class Case, class... Cases>
struct IsCaseOf<Case, std::variant<Cases...>> : std::bool_constant<(std::is_same_v<Case, Cases> || ...)> {};
}  // namespace detail

// A root action that carries nothing, such as AppFeature::lockRequested.
template <class Case>
concept PayloadFreeAppAction = detail::IsCaseOf<Case, AppFeature::Action>::value && std::is_empty_v<Case>;

// What the menu's and the settings window's closures send through: one payload-free root action to the
// root store the view holds. The store must outlive it.
class SendAppAction {
public:
    explicit SendAppAction(Store<AppFeature>& store) : store_(&store) {}

    template <PayloadFreeAppAction Case>
    void operator()(Case action) const {
        store_->send(AppFeature::Action(action));
    }

private:
    Store<AppFeature>* store_;
};

}  // namespace lumenvale
