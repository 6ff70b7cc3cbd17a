// Every thread's message queue: posted messages, timers and calls run on the thread that reads it.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <unistd.h>

#include "base/threads.h"
#include "win/hooks.h"
#include "win/sim/thread_queues.h"

namespace win {
namespace {

// The lock guards both deques, and wake is signalled after either of them grows. Queues are held
// by shared pointer, so a poster can finish with one whose thread has just ended.
struct Queue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Msg> messages;
    std::deque<std::function<void()>> calls;
};

// Guards the map, not the queues in it. It is released before a queue's own lock is taken, so the
// two are never held together.
std::mutex g_queues_lock;
std::map<uint32_t, std::shared_ptr<Queue>>& queues() {
    static auto& q = *new std::map<uint32_t, std::shared_ptr<Queue>>;  // outlives exit-time callers
    return q;
}

// A thread's queue goes with the thread.
struct QueueOwner {
    // Stays 0 until own_queue creates the entry, so the destructor has nothing to remove before
    // that.
    uint32_t thread = 0;
    ~QueueOwner() {
        if (thread != 0) {
            std::lock_guard g(g_queues_lock);
            queues().erase(thread);
        }
    }
};

// Creates the queue on first use, and only for the calling thread. The owner removes it at thread
// exit; otherwise a later thread given the same id would inherit old messages.
std::shared_ptr<Queue> own_queue() {
    thread_local QueueOwner owner;
    const uint32_t tid = current_thread_id();
    std::lock_guard g(g_queues_lock);
    auto& q = queues()[tid];
    if (!q) {
        q = std::make_shared<Queue>();
        owner.thread = tid;
    }
    return q;
}

// Null for a thread that has not made a queue or has ended; posting to it then returns false.
std::shared_ptr<Queue> queue_of(uint32_t thread) {
    std::lock_guard g(g_queues_lock);
    auto it = queues().find(thread);
    return it == queues().end() ? nullptr : it->second;
}

std::mutex g_timers_lock;
std::map<uint64_t, base::Generation> g_timers;
std::atomic<uint64_t> g_next_timer{1};

}  // namespace

namespace sim::detail {

void make_thread_queue() {
    (void)own_queue();
}

bool post_call(uint32_t thread, std::function<void()> fn) {
    auto q = queue_of(thread);
    if (!q) {
        return false;
    }
    {
        std::lock_guard g(q->lock);
        q->calls.push_back(std::move(fn));
    }
    q->wake.notify_all();
    return true;
}

uint32_t clock_time() {
    return static_cast<uint32_t>(base::clock_ms());
}

}  // namespace sim::detail

uint32_t current_thread_id() {
    return static_cast<uint32_t>(::gettid());
}

bool post_thread_message(uint32_t thread_id, uint32_t message, uint64_t wparam, int64_t lparam) {
    auto q = queue_of(thread_id);
    if (!q) {
        return false;
    }
    {
        std::lock_guard g(q->lock);
        q->messages.push_back({0, message, wparam, lparam});
    }
    q->wake.notify_all();
    return true;
}

// Runs waiting calls before it hands out a message, and looks again after each, so a call queued
// by another call also goes ahead of the messages. On quit it returns 0 but still fills msg.
int get_message(Msg& msg) {
    auto q = own_queue();
    std::unique_lock l(q->lock);
    for (;;) {
        if (!q->calls.empty()) {
            auto fn = std::move(q->calls.front());
            q->calls.pop_front();
            // The call runs unlocked because it may post to this same thread, which would deadlock
            // on the non-recursive mutex.
            l.unlock();
            fn();
            l.lock();
            continue;
        }
        if (!q->messages.empty()) {
            msg = q->messages.front();
            q->messages.pop_front();
            return msg.message == k_wm_quit ? 0 : 1;
        }
        // No predicate is needed: the loop checks both deques again after a spurious wake.
        q->wake.wait(l);
    }
}

// Does not wait for a message, yet runs the queued calls even when it returns false. The message
// is taken out of the queue, and quit returns true like any other, so callers must check for it.
bool peek_message(Msg& msg) {
    auto q = own_queue();
    std::unique_lock l(q->lock);
    while (!q->calls.empty()) {
        auto fn = std::move(q->calls.front());
        q->calls.pop_front();
        l.unlock();
        fn();
        l.lock();
    }
    if (q->messages.empty()) {
        return false;
    }
    msg = q->messages.front();
    q->messages.pop_front();
    return true;
}

void post_quit_message(int exit_code) {
    auto q = own_queue();
    {
        std::lock_guard g(q->lock);
        // Queued behind the messages already there. The exit code travels in wparam; -1 widens to
        // all ones and casts back to -1.
        q->messages.push_back({0, k_wm_quit, static_cast<uint64_t>(exit_code), 0});
    }
    q->wake.notify_all();
}

// The queue is made first, since ticks posted to a thread without one are dropped.
uint64_t set_thread_timer(uint32_t elapse_ms) {
    (void)own_queue();
    const uint32_t tid = current_thread_id();
    const uint64_t id = g_next_timer++;
    base::Generation gen;
    {
        std::lock_guard g(g_timers_lock);
        g_timers[id] = gen;
    }
    // An interval of 0 becomes 1 ms. The callback holds the thread id and not the queue, so ticks
    // after the thread's end go nowhere.
    base::run_every(std::max<int64_t>(elapse_ms, 1), gen,
                    [tid, id] { (void)post_thread_message(tid, k_wm_timer, id, 0); });
    return id;
}

bool kill_thread_timer(uint64_t id) {
    std::lock_guard g(g_timers_lock);
    auto it = g_timers.find(id);
    if (it == g_timers.end()) {
        return false;
    }
    // Ends the repeat started under this generation; ticks already queued are still delivered.
    it->second.bump();
    g_timers.erase(it);
    return true;
}

}  // namespace win
