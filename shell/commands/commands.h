#pragma once
// The shell's command interface: one dispatcher for every page command, the table of commands
// (name, how it runs, its argument keys and their kinds), the owners the subsystems register for
// its rows at start-up, and the wrappers that decode the arguments, run the owner on the right
// thread and answer the page exactly once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "framework/app.h"

namespace shell::commands {

// Synchronous commands answer on the event-loop thread before the dispatcher returns;
// asynchronous ones run as a task on the runtime's workers; blocking ones run their work on the
// runtime's blocking pool.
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
// order that way), or the user's error text.
struct Reply {
    enum class Form : uint8_t { Value, JsonText, Error };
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
    bool ok() const { return form != Form::Error; }
};

// One call as its owner sees it.
struct Call {
    fw::App& app;
    std::string_view name;
    std::string_view label;  // the calling window
    const Args& args;
};

using Owner = Reply (*)(const Call&);

struct CommandRow {
    std::string_view name;
    Mode mode = Mode::Sync;
    std::array<ArgSpec, 6> arg_slots{};

    std::span<const ArgSpec> args() const;
};

// The whole table, in the order of its groups.
std::span<const CommandRow> command_table();
// Exact, case-sensitive match; nullptr for an unknown name. Allocates nothing.
const CommandRow* find_command(std::string_view name);

// One owner a subsystem registers for a row of the table, by the row's name.
struct OwnerEntry {
    std::string_view name;
    Owner owner = nullptr;
};
// Fills the owners of the named rows, all of them or none: a name the table lacks, a row that
// already has an owner, a name given twice or an empty owner fails with a text that names the
// command, and the start-up that registers it must end there. A row nobody registers answers
// "<name> is not available yet.".
base::Status register_owners(std::span<const OwnerEntry> owners);
// The owners of the rows whose whole work lies in this library.
base::Status register_own_owners();

// The framework's invoke handler. An unknown name is refused with "Command <name> not found".
void invoke_handler(fw::App& app, fw::Invoke call);

// Where the crash lines of faulting owners go; set at start-up to the core's log writer.
using LogHook = void (*)(std::string_view kind, std::string_view message);
void set_log_hook(LogHook hook);

// ---- the runtime ----

// Runs fn as a task on the workers, with its number (process-wide, from 1); a fault it lets out
// is logged as a crash. Fails with "OS can't spawn worker thread: <system text>" if none starts.
base::Status spawn_task(std::function<void(uint64_t task)> fn);
// Runs work on the blocking pool and hands its reply to done, on the pool thread. A fault of the
// work becomes "task <n> panicked with message \"<text>\"" (or "task <n> panicked"); a pool that
// cannot start a thread gives "OS can't spawn worker thread: <system text>"; work the pool drops
// unrun (only at shutdown) gives "task <n> was cancelled".
void run_blocking(std::function<Reply()> work, std::function<void(Reply)> done);
// Where the calling code runs: on a worker task, on the blocking pool, or elsewhere.
enum class Place : uint8_t { Other, Worker, Blocking };
Place current_place();

// Sends the reply through the responder: a value or JSON text resolves, an error text rejects.
// (The JSON writer cannot fail: text that is not UTF-8 is written with U+FFFD.)
void answer(const fw::Responder& responder, Reply reply);

// The "invalid args" wrapping of a decoding failure of one argument.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);
// Decodes a call's arguments for its row (first failure wins), every row's text nesting first.
base::Result<Args> decode_args(const CommandRow& row, std::string_view args_json);

// ---- program information ----

inline constexpr std::string_view k_app_version = "0.3.20";
inline constexpr std::string_view k_whats_new_release = "2026-11-23.1";

namespace test_hooks {
// Replaces every owner while set (empty: the registered owners again). Lets tests see where each
// row runs and make owners fail.
void set_owner_override(std::function<Reply(const Call&)> owner);
// Replaces the worker and blocking spawners (empty: base::spawn and base::spawn_blocking).
void set_spawners(std::function<void(std::function<void()>)> worker,
                  std::function<void(std::function<void()>)> blocking);
// Empties every row again, as a fresh process starts.
void clear_owners();
}  // namespace test_hooks

}  // namespace shell::commands
