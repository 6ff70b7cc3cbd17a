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

#include "base/given.h"
#include "base/json.h"
#include "base/result.h"
#include "framework/app.h"
#include "framework/commands/commands.h"

namespace shell::commands {

// The table's pieces are the framework's; the shell's rows leave their owners out, since each
// subsystem registers the owners of its rows at start-up.
using fw::commands::answer;
using fw::commands::Args;
using fw::commands::ArgSpec;
using fw::commands::invalid_args_text;
using fw::commands::Kind;
using fw::commands::Mode;
using fw::commands::Reply;
using CommandRow = fw::commands::BasicRow<>;

// One call as its owner sees it.
struct Call {
    fw::App& app;
    std::string_view name;
    std::string_view label;  // the calling window
    const Args& args;
};

using Owner = Reply (*)(const Call&);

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
// Keeps what a registration gave its subsystem for as long as the rows stay filled, that is for
// the life of the process (tests empty the rows, which ends these with them).
void keep_with_owners(base::Lease lease);
// The owners of the rows whose whole work lies in this library.
base::Status register_own_owners();

// The framework's invoke handler. An unknown name is refused with "Command <name> not found".
void invoke_handler(fw::App& app, fw::Invoke call);

// Where the crash lines of faulting owners go: the hook given last, while its lease lives (the
// program gives the core's log writer at start-up); else standard error. Any thread.
using LogHook = void (*)(std::string_view kind, std::string_view message);
[[nodiscard]] base::Lease give_log_hook(LogHook hook);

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

using fw::commands::decode_args;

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
