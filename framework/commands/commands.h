#pragma once
// The command table a program's dispatcher is built on: a row per name (how it runs, its argument
// keys and their kinds, its owner), the lookup by name, the decoder that checks a call's
// arguments against its row, and the reply an owner gives.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "framework/app.h"

namespace fw::commands {

// Synchronous commands answer on the event-loop thread before the dispatcher returns;
// asynchronous ones run as a task on the workers; blocking ones run on the blocking pool.
enum class Mode : uint8_t { Sync, Async, Blocking };

// How an argument's value is read. Record kinds only check the outer form (an object, or an
// array for the array form of a record); their owner decodes the members.
enum class Kind : uint8_t {
    Bool,
    Str,
    Path,  // a string naming a file or folder: one holding a NUL is refused
    I32,
    U32,
    I64,
    U64,
    F32,
    F64,
    StrList,
    F32List,
    I32List,
    StrMap,
    Record,
    RecordList,
    Value,  // any JSON value, the owner reads it
};

struct ArgSpec {
    std::string_view key;
    Kind kind = Kind::Value;
    bool optional = false;
    std::string_view record = {};  // the record's name for Record and RecordList
};

// The decoded arguments of one call. Every accessor is for a key of the command's row whose
// value was checked against its kind before the owner runs, so they cannot fail on page input.
class Args {
  public:
    Args() = default;
    explicit Args(base::Json body) : body_(std::move(body)) {}

    // The value of key, or nullptr when the key is missing or null.
    const base::Json* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }

    bool boolean(std::string_view key) const;
    std::optional<bool> opt_boolean(std::string_view key) const;
    std::string text(std::string_view key) const;
    std::optional<std::string> opt_text(std::string_view key) const;
    int64_t integer(std::string_view key) const;
    std::optional<int64_t> opt_integer(std::string_view key) const;
    uint64_t unsigned_integer(std::string_view key) const;
    std::optional<uint64_t> opt_unsigned_integer(std::string_view key) const;
    double number(std::string_view key) const;
    std::optional<double> opt_number(std::string_view key) const;
    // An f32 argument, rounded to the nearest 32-bit float as it was checked.
    float f32(std::string_view key) const;
    std::optional<float> opt_f32(std::string_view key) const;
    std::vector<float> f32_list(std::string_view key) const;
    // The raw value; null when missing.
    const base::Json& value(std::string_view key) const;
    const base::Json& body() const { return body_; }

  private:
    base::Json body_;
};

// What an owner answers: a JSON value, JSON text it already wrote (records keep their member
// order that way), the user's error text, or nothing yet: the owner kept the call's responder
// and answers through it once its work has ended.
struct Reply {
    enum class Form : uint8_t { Value, JsonText, Error, Later };
    Form form = Form::Value;
    base::Json value;
    std::string text;

    Reply() = default;  // null
    Reply(base::Json v) : value(std::move(v)) {}
    Reply(base::Err e) : form(Form::Error), text(std::move(e.text)) {}
    static Reply json_text(std::string json) {
        Reply r;
        r.form = Form::JsonText;
        r.text = std::move(json);
        return r;
    }
    static Reply error(std::string message) { return Reply(base::Err{std::move(message)}); }
    static Reply later() {
        Reply r;
        r.form = Form::Later;
        return r;
    }
    bool ok() const { return form != Form::Error; }
};

// Sends the reply through the responder: a value or JSON text resolves, an error text rejects,
// a later reply leaves the responder to its owner. (The JSON writer cannot fail: text that is not
// UTF-8 is written with U+FFFD.)
void answer(const fw::Responder& responder, Reply reply);

// An owner of a table whose owners are registered apart from its rows.
struct NoOwner {};

// One row of a command table. A program's rows name their owner inline, or leave it out and
// register the owners apart (then Owner is NoOwner). Rows are written with designated
// initializers where they leave members out: {.name = "quit", .owner = quit}.
template <class Owner = NoOwner>
struct BasicRow {
    std::string_view name;
    Mode mode = Mode::Sync;
    std::array<ArgSpec, 6> arg_slots{};
    [[no_unique_address]] Owner owner{};

    std::span<const ArgSpec> args() const {
        size_t n = 0;
        while (n < arg_slots.size() && !arg_slots[n].key.empty()) {
            ++n;
        }
        return {arg_slots.data(), n};
    }
};

// The row of that exact, case-sensitive name, or nullptr. For tables of a few dozen rows; a
// larger one indexes its names.
template <class Row>
const Row* find_row(std::span<const Row> rows, std::string_view name) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.name == name; });
    return it == rows.end() ? nullptr : &*it;
}
template <class Row, size_t N>
const Row* find_row(const std::array<Row, N>& rows, std::string_view name) {
    return find_row(std::span<const Row>(rows), name);
}

// Whether any name of the tables is empty or comes twice, within one table or across them: the
// first such name, for the program to refuse its table with.
template <class... Rows>
std::optional<std::string_view> misnamed_row(std::span<const Rows>... tables) {
    std::vector<std::string_view> names;
    (..., [&] {
        for (const auto& row : tables) {
            names.push_back(row.name);
        }
    }());
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty() || std::find(names.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                          names.end(), names[i]) != names.end()) {
            return names[i];
        }
    }
    return std::nullopt;
}

// The answer to a name no row has.
std::string not_found_text(std::string_view name);

// The "invalid args" wrapping of a decoding failure of one argument.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);
// Decodes a call's arguments for the command's argument specs (first failure wins); the text's
// nesting is checked first, for every command, specs or none.
base::Result<Args> decode_args(std::string_view command, std::span<const ArgSpec> specs,
                               std::string_view args_json);
template <class Owner>
base::Result<Args> decode_args(const BasicRow<Owner>& row, std::string_view args_json) {
    return decode_args(row.name, row.args(), args_json);
}

}  // namespace fw::commands
