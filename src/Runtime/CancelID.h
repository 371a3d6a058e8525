#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <typeindex>
#include <utility>

namespace lumenvale {

// A small hashable value naming effects that can be cancelled together. Two ids are equal when they hold
// values of the same type that compare equal, so each feature's private id types never collide.
class CancelID {
public:
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, CancelID>)
    CancelID(T value)  // NOLINT(google-explicit-constructor): ids are written as plain values
        : impl_(std::make_shared<Model<std::decay_t<T>>>(std::forward<T>(value))) {}

    bool operator==(const CancelID& other) const {
        return impl_->type() == other.impl_->type() && impl_->equals(*other.impl_);
    }
    std::size_t hash() const { return impl_->hash() ^ (impl_->type().hash_code() * 31u); }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual std::type_index type() const = 0;
        virtual bool equals(const Concept& other) const = 0;
        virtual std::size_t hash() const = 0;
    };

    template <class T>
    struct Model final : Concept {
        explicit Model(T v) : value(std::move(v)) {}
        std::type_index type() const override { return typeid(T); }
        bool equals(const Concept& other) const override {
            return value == static_cast<const Model&>(other).value;
        }
        std::size_t hash() const override {
            if constexpr (std::is_enum_v<T>) {
                return std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(value));
            } else if constexpr (requires { std::hash<T>{}(value); }) {
                return std::hash<T>{}(value);
            } else {
                return 0;  // empty tag types: equality alone decides
            }
        }
        T value;
    };

    std::shared_ptr<const Concept> impl_;
};

}  // namespace lumenvale

template <>
struct std::hash<lumenvale::CancelID> {
    std::size_t operator()(const lumenvale::CancelID& id) const noexcept { return id.hash(); }
};
