// The dispatcher and the three wrappers. Every path through a wrapper ends in exactly one answer:
// an argument error, the owner's value or error text, a value that cannot be written as JSON,
// a task that cannot be started or a fault of the owner.
#include <atomic>
#include <memory>
#include <mutex>

#include "base/unbuilt.h"
#include "shell/commands/commands.h"
#include "shell/commands/internal.h"

namespace shell::commands {
namespace {

std::mutex g_override_lock;
std::shared_ptr<std::function<Reply(const Call&)>> g_override;
std::atomic<bool> g_overridden{false};

Reply run_owner(const CommandRow& row, const Call& call) {
    if (g_overridden.load(std::memory_order_acquire)) {
        std::shared_ptr<std::function<Reply(const Call&)>> o;
        {
            std::lock_guard g(g_override_lock);
            o = g_override;
        }
        if (o) {
            return (*o)(call);
        }
    }
    const Owner owner = owner_of(row);
    if (!owner) {
        return base::not_available_yet(row.name);
    }
    return owner(call);
}

// The call's error text for a fault of a synchronous owner, logged as a crash line as the faults
// of tasks are: it is a programming error worth finding later, even though the call is answered.
Reply fault_reply(std::string text) {
    log_line("crash", text);
    return Reply::error(std::move(text));
}

// A synchronous owner runs on the event-loop thread; a fault there must not unwind into the
// framework's loop, so it becomes the call's error text.
Reply run_owner_guarded(const CommandRow& row, const Call& call) {
    try {
        return run_owner(row, call);
    } catch (const std::exception& e) {
        return fault_reply(std::string(row.name) + " failed: " + e.what());
    } catch (...) {
        return fault_reply(std::string(row.name) + " failed.");
    }
}

void run_sync(fw::App& app, const CommandRow& row, fw::Invoke& inv) {
    auto args = decode_args(row, inv.args);
    if (!args.ok()) {
        inv.responder.reject(args.error());
        return;
    }
    const Call call{app, row.name, inv.label, args.value()};
    answer(inv.responder, run_owner_guarded(row, call));
}

// The task of an asynchronous call: it owns the call from here on.
struct Task {
    fw::App* app;
    const CommandRow* row;
    std::string args_json;
    std::string label;
    fw::Responder responder;
};

void run_task(const std::shared_ptr<Task>& t, uint64_t id) {
    const CommandRow& row = *t->row;
    try {
        auto args = decode_args(row, t->args_json);
        if (!args.ok()) {
            t->responder.reject(args.error());
            return;
        }
        if (row.mode == Mode::Async) {
            const Call call{*t->app, row.name, t->label, args.value()};
            answer(t->responder, run_owner(row, call));
            return;
        }
        auto decoded = std::make_shared<Args>(std::move(args.value()));
        run_blocking(
            [t, decoded]() {
                const Call call{*t->app, t->row->name, t->label, *decoded};
                return run_owner(*t->row, call);
            },
            [t](Reply reply) { answer(t->responder, std::move(reply)); });
    } catch (const std::exception& e) {
        t->responder.reject(task_panic_text(id, &e));
    } catch (...) {
        t->responder.reject(task_panic_text(id, nullptr));
    }
}

void run_async(fw::App& app, const CommandRow& row, fw::Invoke& inv) {
    auto t = std::make_shared<Task>(
        Task{&app, &row, std::move(inv.args), std::move(inv.label), inv.responder});
    auto started = spawn_task([t](uint64_t id) { run_task(t, id); });
    if (!started.ok()) {
        inv.responder.reject(started.error());
    }
}

}  // namespace

void invoke_handler(fw::App& app, fw::Invoke call) {
    const CommandRow* row = find_command(call.name);
    if (!row) {
        call.responder.reject(fw::commands::not_found_text(call.name));
        return;
    }
    if (row->mode == Mode::Sync) {
        run_sync(app, *row, call);
    } else {
        run_async(app, *row, call);
    }
}

namespace test_hooks {

void set_owner_override(std::function<Reply(const Call&)> owner) {
    std::lock_guard g(g_override_lock);
    g_override =
        owner ? std::make_shared<std::function<Reply(const Call&)>>(std::move(owner)) : nullptr;
    g_overridden.store(g_override != nullptr, std::memory_order_release);
}

}  // namespace test_hooks

}  // namespace shell::commands
