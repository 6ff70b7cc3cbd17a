#pragma once
// An entry that a program must fill when it puts itself together, named where it is filled, and
// a visitor over the members of plain structs, so that a check can walk every entry of a nested
// table of them without a list of its members kept beside it.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace base {

// A callable (function pointer or std::function) that the program gives. There is no default:
// a table of them built with designated initializers fails to compile when one is left out.
template <class F>
class Needed {
  public:
    Needed(std::string_view name, F value) : name_(name), value_(std::move(value)) {}

    const std::string& name() const { return name_; }
    const F& get() const { return value_; }
    bool empty() const { return !static_cast<bool>(value_); }
    // Leaves the entry empty under its name: what a check must catch.
    void clear() { value_ = F{}; }

  private:
    std::string name_;
    F value_;
};

// A struct's entries as the program fills them (Entry = Needed) or as its subsystem keeps them
// (Plain: the callable itself).
template <class F>
using Plain = F;

template <class T>
inline constexpr bool is_needed = false;
template <class F>
inline constexpr bool is_needed<Needed<F>> = true;

namespace detail {

struct AnyField {
    template <class T>
    operator T() const;
};

template <std::size_t>
using AnyFieldAt = AnyField;

template <class T, class Indices>
inline constexpr bool braces_take = false;
template <class T, std::size_t... I>
inline constexpr bool braces_take<T, std::index_sequence<I...>> = requires {
    T{AnyFieldAt<I>{}...};
};

// The most initialisers the braces take. Counting up from none would stop at once for members
// without a default (Needed), which a shorter list cannot leave out; and since AnyField converts
// to a member struct as a whole, no brace elision lets more in than there are members.
template <class T, std::size_t N = 16>
constexpr std::size_t field_count() {
    if constexpr (N == 0 || braces_take<T, std::make_index_sequence<N>>)
        return N;
    else
        return field_count<T, N - 1>();
}

template <class T>
inline constexpr bool always_false = false;

}  // namespace detail

// The number of members of an aggregate without bases.
template <class T>
inline constexpr std::size_t field_count = detail::field_count<std::remove_cvref_t<T>>();

// Calls f with every member of the aggregate t, in declaration order, and answers what f does.
template <class T, class F>
decltype(auto) apply_fields(T& t, F&& f) {
    constexpr std::size_t n = field_count<T>;
#define BASE_FIELDS_(N, ...)     \
    else if constexpr (n == N) { \
        auto& [__VA_ARGS__] = t; \
        return f(__VA_ARGS__);   \
    }
    if constexpr (n == 0)
        return f();
    BASE_FIELDS_(1, a)
    BASE_FIELDS_(2, a, b)
    BASE_FIELDS_(3, a, b, c)
    BASE_FIELDS_(4, a, b, c, d)
    BASE_FIELDS_(5, a, b, c, d, e)
    BASE_FIELDS_(6, a, b, c, d, e, g)
    BASE_FIELDS_(7, a, b, c, d, e, g, h)
    BASE_FIELDS_(8, a, b, c, d, e, g, h, i)
    BASE_FIELDS_(9, a, b, c, d, e, g, h, i, j)
    BASE_FIELDS_(10, a, b, c, d, e, g, h, i, j, k)
    BASE_FIELDS_(11, a, b, c, d, e, g, h, i, j, k, l)
    BASE_FIELDS_(12, a, b, c, d, e, g, h, i, j, k, l, m)
    BASE_FIELDS_(13, a, b, c, d, e, g, h, i, j, k, l, m, o)
    BASE_FIELDS_(14, a, b, c, d, e, g, h, i, j, k, l, m, o, p)
    BASE_FIELDS_(15, a, b, c, d, e, g, h, i, j, k, l, m, o, p, q)
    BASE_FIELDS_(16, a, b, c, d, e, g, h, i, j, k, l, m, o, p, q, r)
    else static_assert(detail::always_false<T>, "apply_fields reads at most 16 members");
#undef BASE_FIELDS_
}

// Calls f on each member of the aggregate t, in declaration order.
template <class T, class F>
void for_each_field(T& t, F&& f) {
    apply_fields(t, [&f](auto&... members) { (f(members), ...); });
}

// Calls f on every Needed entry of t, recursing into its member structs. A member that is
// neither an entry nor a struct of them does not compile: a table of needed entries holds nothing
// the check cannot see.
template <class T, class F>
void for_each_needed(T& t, F&& f) {
    using U = std::remove_cvref_t<T>;
    if constexpr (is_needed<U>)
        f(t);
    else if constexpr (std::is_aggregate_v<U> && std::is_class_v<U>)
        for_each_field(t, [&f](auto& member) { for_each_needed(member, f); });
    else
        static_assert(detail::always_false<U>, "a member of the table is no Needed entry");
}

// The same table with its entries taken out of their wrappers: To has the members of from, each
// Needed<F> as F and each nested table as its own plain form.
template <class To, class From>
To unwrap_needed(const From& from);

namespace detail {

template <class From>
struct Unwrapping {
    const From& from;
    template <class To>
    operator To() const {
        if constexpr (is_needed<From>)
            return from.get();
        else
            return unwrap_needed<To>(from);
    }
};

}  // namespace detail

template <class To, class From>
To unwrap_needed(const From& from) {
    static_assert(field_count<To> == field_count<From>, "unwrap_needed: the tables differ");
    return apply_fields(from, []<class... M>(const M&... members) {
        return To{detail::Unwrapping<M>{members}...};
    });
}

}  // namespace base
