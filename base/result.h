/*
 * Carries either a success value or an error text out of a call that can fail. A function returns
 * a plain value or err(...), which the implicit constructors wrap, and the caller tests ok()
 * before reading either side.
 */
#pragma once
// A value or the user's error text. std::expected is C++23; this is the small part we need.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace base {

struct Err {
    std::string text;
};

inline Err err(std::string text) { return Err{std::move(text)}; }

template <class T>
class Result {
public:
    // Built by index, not by type: in Result<std::string> both alternatives are strings, and only
    // the position tells success from error.
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Err e) : v_(std::in_place_index<1>, std::move(e.text)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    const std::string& error() const { return std::get<1>(v_); }

private:
    std::variant<T, std::string> v_;
};

// With no value to hold, success is simply the absence of an error text.
template <>
class Result<void> {
public:
    Result() = default;
    Result(Err e) : e_(std::move(e.text)) {}

    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only after ok() has given false: dereferencing the empty optional is undefined.
    const std::string& error() const { return *e_; }

private:
    std::optional<std::string> e_;
};

using Status = Result<void>;

}  // namespace base
