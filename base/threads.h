#pragma once
// The one cross-thread path to the main thread, the two worker pools and the timer service.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace base {

using Task = std::function<void()>;

// Queues fn for the main thread. Always queues, even when called on the main thread; the lock is
// released before the waker is called.
void post_to_main(Task fn);
// The event loop installs its waker; it is called (from any thread) after each post.
void set_main_waker(std::function<void()> waker);
// Runs every queued task; called by the event loop on the main thread (and by tests).
// Returns the number of tasks run.
size_t drain_main_queue();
void mark_main_thread();
bool on_main_thread();

// Asynchronous command tasks run on the workers, blocking work on the blocking pool.
void spawn(Task fn);
void spawn_blocking(Task fn);
// Joins both pools; used at exit and by tests.
void stop_pools();

// Names the calling thread (at most 15 bytes are kept by the system).
void set_thread_name(const std::string& name);

// Timer service: one thread runs every delayed action. Generation counters decide whether a timer
// still acts when it fires.
void run_after(int64_t ms, Task fn);

class Generation {
public:
    uint64_t bump();
    uint64_t current() const;
    bool is(uint64_t value) const { return current() == value; }

private:
    std::shared_ptr<struct GenerationState> state_ = make_state();
    static std::shared_ptr<GenerationState> make_state();
};

}  // namespace base
