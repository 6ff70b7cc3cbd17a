// The process-wide runtime of the asynchronous commands: numbered tasks on the workers, blocking
// work on the blocking pool, and the texts of the ways a task can fail to run or end.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "base/codec.h"
#include "base/threads.h"
#include "shell/commands/commands.h"
#include "shell/commands/internal.h"

namespace shell::commands {
namespace {

using Spawner = std::function<void(std::function<void()>)>;

std::atomic<uint64_t> g_task_counter{0};
thread_local Place g_place = Place::Other;

std::mutex g_spawner_lock;
Spawner g_worker_spawner;
Spawner g_blocking_spawner;
std::atomic<bool> g_spawners_replaced{false};

void log_to_stderr(std::string_view kind, std::string_view message) {
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(kind.size()), kind.data(),
                 static_cast<int>(message.size()), message.data());
}

base::Given<LogHook>& given_log_hook() {
    static base::Given<LogHook>& given = *new base::Given<LogHook>(&log_to_stderr);
    return given;
}

void spawn_on(bool blocking, std::function<void()> fn) {
    if (g_spawners_replaced.load(std::memory_order_acquire)) {
        Spawner s;
        {
            std::lock_guard g(g_spawner_lock);
            s = blocking ? g_blocking_spawner : g_worker_spawner;
        }
        if (s) {
            s(std::move(fn));
            return;
        }
    }
    if (blocking) {
        base::spawn_blocking(std::move(fn));
    } else {
        base::spawn(std::move(fn));
    }
}

// The system's message for the error code, then " (os error N)".
std::string os_error_text(const std::system_error& e) {
    return e.code().message() + " (os error " + std::to_string(e.code().value()) + ")";
}

std::string spawn_failure(const std::system_error& e) {
    return "OS can't spawn worker thread: " + os_error_text(e);
}

// The message in double quotes, with backslash escapes, as the fault report writes it.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    base::codec::append_debug_text(out, s);
    out += '"';
    return out;
}

// The blocking work of one call and the answer it owes. Work that the pool drops without running
// it (only at shutdown) still answers, as cancelled.
struct BlockingJob {
    uint64_t id;
    std::function<Reply()> work;
    std::function<void(Reply)> done;
    bool finished = false;

    BlockingJob(uint64_t task, std::function<Reply()> w, std::function<void(Reply)> d)
        : id(task), work(std::move(w)), done(std::move(d)) {}
    BlockingJob(const BlockingJob&) = delete;
    BlockingJob& operator=(const BlockingJob&) = delete;

    // A fault while answering (writing a huge value, say) is answered in its turn; it must not
    // leave the pool thread, where it would end the process.
    void finish(Reply reply) noexcept {
        finished = true;
        try {
            done(std::move(reply));
        } catch (const std::exception& e) {
            answer_fault(&e);
        } catch (...) {
            answer_fault(nullptr);
        }
    }
    ~BlockingJob() {
        if (!finished && done) {
            finish(Reply::error("task " + std::to_string(id) + " was cancelled"));
        }
    }

  private:
    void answer_fault(const std::exception* fault) noexcept {
        try {
            done(Reply::error(task_panic_text(id, fault)));
        } catch (...) {
            log_line("crash", "task " + std::to_string(id) + " could not be answered");
        }
    }
};

// The reply of work that may throw: its own, or the fault as the task's panic text.
Reply run_guarded(uint64_t task, const std::function<Reply()>& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        return Reply::error(task_panic_text(task, &e));
    } catch (...) {
        return Reply::error(task_panic_text(task, nullptr));
    }
}

}  // namespace

std::string task_panic_text(uint64_t task, const std::exception* fault) {
    std::string out = "task " + std::to_string(task) + " panicked";
    if (fault) {
        out += " with message ";
        out += quoted(fault->what());
    }
    // A fault is a programming error worth finding later, even though the call is answered.
    log_line("crash", out);
    return out;
}

base::Lease give_log_hook(LogHook hook) {
    return given_log_hook().give(hook ? hook : &log_to_stderr);
}

void log_line(std::string_view kind, std::string_view message) {
    given_log_hook().get()(kind, message);
}

Place current_place() {
    return g_place;
}

base::Status spawn_task(std::function<void(uint64_t task)> fn) {
    const uint64_t id = ++g_task_counter;
    try {
        spawn_on(false, [id, fn = std::move(fn)] {
            g_place = Place::Worker;
            // A task answers its own faults; one that escapes still must not end the process
            // from the worker thread, so it is logged as the crash it is.
            try {
                fn(id);
            } catch (const std::exception& e) {
                (void)task_panic_text(id, &e);
            } catch (...) {
                (void)task_panic_text(id, nullptr);
            }
            g_place = Place::Other;
        });
    } catch (const std::system_error& e) {
        return base::err(spawn_failure(e));
    }
    return {};
}

void run_blocking(std::function<Reply()> work, std::function<void(Reply)> done) {
    auto job = std::make_shared<BlockingJob>(++g_task_counter, std::move(work), std::move(done));
    try {
        spawn_on(true, [job] {
            const Place outer = g_place;
            g_place = Place::Blocking;
            Reply reply = run_guarded(job->id, job->work);
            g_place = outer;
            job->finish(std::move(reply));
        });
    } catch (const std::system_error& e) {
        job->finish(Reply::error(spawn_failure(e)));
    }
}

namespace test_hooks {

void set_spawners(Spawner worker, Spawner blocking) {
    std::lock_guard g(g_spawner_lock);
    g_worker_spawner = std::move(worker);
    g_blocking_spawner = std::move(blocking);
    g_spawners_replaced.store(g_worker_spawner || g_blocking_spawner, std::memory_order_release);
}

}  // namespace test_hooks

}  // namespace shell::commands
