/*
 * Holds either a success value or an error in one object. The general form keeps them in a
 * variant, with index 0 for the value and index 1 for the error. The void form keeps a
 * default-built error and a flag. Callers check ok() before reading value() or error().
 */
#pragma once

#include <utility>
#include <variant>

namespace lumenvale {

// A value or an error, for operations whose failures are values rather than exceptions.
template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool ok() const { return storage_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // std::get throws std::bad_variant_access when the result holds an error, so check ok() first.
    T& value() { return std::get<0>(storage_); }
    const T& value() const { return std::get<0>(storage_); }
    const E& error() const { return std::get<1>(storage_); }

    bool operator==(const Result&) const = default;

private:
    template <std::size_t I, class V>
    Result(std::in_place_index_t<I> index, V&& v) : storage_(index, std::forward<V>(v)) {}
    std::variant<T, E> storage_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    static Result success() { return Result(); }
    static Result failure(E error) {
        Result result;
        result.error_ = std::move(error);
        result.failed_ = true;
        return result;
    }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return error_; }

    bool operator==(const Result& other) const {
        // Two successes compare equal whatever their stored errors are; errors are compared only
        // when both results failed.
        return failed_ == other.failed_ && (!failed_ || error_ == other.error_);
    }

private:
    E error_{};
    bool failed_ = false;
};

}  // namespace lumenvale
