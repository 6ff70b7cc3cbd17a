#pragma once
// The one cross-thread path to the main thread, the two worker pools and the timer service.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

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

// Runs a deleter on the main thread: at once when called there (or before any thread is marked as
// the main one), queued to it otherwise. The last reference to an object of the event loop's
// thread (a window, a view) may go on any thread; its destruction must not.
void delete_on_main(Task del);
// A shared owner of object whose deletion always runs on the main thread, as above.
template <class T>
std::shared_ptr<T> main_thread_owned(T* object) {
    return std::shared_ptr<T>(object, [](T* p) { delete_on_main([p] { delete p; }); });
}

// Asynchronous command tasks run on the workers, blocking work on the blocking pool.
void spawn(Task fn);
void spawn_blocking(Task fn);
// Joins both pools; used at exit and by tests.
void stop_pools();

// Names the calling thread (at most 15 bytes are kept by the system).
void set_thread_name(const std::string& name);

// What every thread of ours does first, the main thread, the pools' and the timer service's
// included: it gets a stack of its own for signal handlers, so that a fault handler still runs
// when the thread's own stack is what overflowed. The first call on a thread makes it, later
// ones cost a check; it is let go when the thread ends.
void begin_thread();
// Starts a thread that begins as above, takes the name when one is given, then runs fn. Throws
// std::system_error when no thread can be started, as std::thread does.
std::thread start_thread(Task fn, const std::string& name = {});

// Generation counters decide whether a delayed action still acts. Copies share one counter, so a
// timer job can hold one.
class Generation {
  public:
    uint64_t bump();
    uint64_t current() const;
    bool is(uint64_t value) const { return current() == value; }

  private:
    std::shared_ptr<struct GenerationState> state_ = make_state();
    static std::shared_ptr<GenerationState> make_state();
};

// Timer service: one thread runs every delayed and periodic action, on one clock. The clock is
// the steady clock, or a ManualClock while a test holds one. Delays are milliseconds: a negative
// delay counts as 0, and a deadline past the clock's range is held at its end, never wrapped.
// Jobs that fall due together run in the order they were scheduled.
using TimerId = uint64_t;

// Now on the timer service's clock, in milliseconds (steady: only differences mean anything).
int64_t clock_ms();

// Runs fn once, ms from now.
TimerId run_after(int64_t ms, Task fn);
// Runs fn once, ms from now, if gen still holds the value it has now: bumping it cancels.
TimerId run_after(int64_t ms, const Generation& gen, Task fn);
// Runs fn every period_ms (at least 1), the first time one period from now. A run that falls
// behind the clock is not repeated to catch up: the next one comes one period after it.
TimerId run_every(int64_t period_ms, Task fn);
// Periodic while gen holds the value it has now; the first run after a bump ends the job.
TimerId run_every(int64_t period_ms, const Generation& gen, Task fn);
// Periodic as above, but due only at multiples of period_ms on the service's clock: the first run
// comes at the first multiple at least one period from now. Watchers whose periods divide one
// another so fall due at the same moments and share one wake of the service instead of one each.
TimerId run_every_on_grid(int64_t period_ms, const Generation& gen, Task fn);
TimerId run_every_on_grid(int64_t period_ms, Task fn);
// Removes a pending job; a periodic job that is running finishes this run and stops. False when
// the job was not pending (already run, cancelled or unknown).
bool cancel_timer(TimerId id);
// Blocks the calling worker thread until ms have passed on the service's clock. Never call it
// on the main thread or from a timer job.
void sleep_on_clock(int64_t ms);

// While one exists, the timer service runs on a clock that only advance() moves, and due jobs run
// on the thread that calls advance(), so tests decide exactly what has happened. Jobs scheduled
// while it exists wait on it (earlier ones keep the steady clock); those still pending when it
// ends are dropped, and sleepers released. One at a time per process.
class ManualClock {
  public:
    explicit ManualClock(int64_t start_ms = 0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    int64_t now() const;
    // Moves the clock forward by ms (saturating), running every job that falls due on the way at
    // its own due time, jobs scheduled by those jobs included. Returns the number of runs.
    size_t advance(int64_t ms);
    // Jobs waiting on this clock, sleepers included.
    size_t pending() const;
    // Blocks until at least n jobs wait on this clock: a test's hand-over with a worker that is
    // about to sleep_on_clock, without guessing at time.
    void wait_pending(size_t n) const;
};

}  // namespace base
