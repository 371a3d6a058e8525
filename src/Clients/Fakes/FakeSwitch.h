#pragma once

#include <deque>
#include <optional>
#include <utility>
#include <variant>

namespace lumenvale {

// What a fake's operation should do instead of its normal behaviour: values queued with `once` are used
// one per call, in order; after them the `always` value, if any. An unset switch leaves the fake normal.
template <class T = std::monostate>
class FakeSwitch {
public:
    void once(T value = T{}) { queued_.push_back(std::move(value)); }
    void always(T value = T{}) { standing_ = std::move(value); }
    void reset() {
        queued_.clear();
        standing_.reset();
    }

    bool isSet() const { return !queued_.empty() || standing_.has_value(); }

    // The value for this call, if the switch is set; uses up a `once` value.
    std::optional<T> take() {
        if (!queued_.empty()) {
            T value = std::move(queued_.front());
            queued_.pop_front();
            return value;
        }
        return standing_;
    }

    // For switches without a value: whether this call is affected.
    bool fires() { return take().has_value(); }

private:
    std::deque<T> queued_;
    std::optional<T> standing_;
};

}  // namespace lumenvale
