#include "base/threads.h"

#include <pthread.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace base {

struct GenerationState {
    std::atomic<uint64_t> value{0};
};

namespace {

std::mutex g_main_lock;
std::deque<Task> g_main_tasks;
std::function<void()> g_waker;
std::atomic<std::thread::id> g_main_id{};

std::mutex g_pool_lock;
std::unique_ptr<asio::thread_pool> g_workers;
std::unique_ptr<asio::thread_pool> g_blocking;

asio::thread_pool& workers() {
    std::lock_guard g(g_pool_lock);
    if (!g_workers) {
        g_workers = std::make_unique<asio::thread_pool>(
            std::max(2u, std::thread::hardware_concurrency()));
    }
    return *g_workers;
}

asio::thread_pool& blocking() {
    std::lock_guard g(g_pool_lock);
    if (!g_blocking) {
        g_blocking = std::make_unique<asio::thread_pool>(64);
    }
    return *g_blocking;
}

struct TimerService {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    std::thread thread{[this] {
        set_thread_name("vyre-timers");
        io.run();
    }};
    ~TimerService() {
        guard.reset();
        io.stop();
        thread.join();
    }
};

TimerService& timers() {
    static TimerService service;
    return service;
}

}  // namespace

void post_to_main(Task fn) {
    std::function<void()> waker;
    {
        std::lock_guard g(g_main_lock);
        g_main_tasks.push_back(std::move(fn));
        waker = g_waker;
    }
    if (waker) {
        waker();
    }
}

void set_main_waker(std::function<void()> waker) {
    std::lock_guard g(g_main_lock);
    g_waker = std::move(waker);
}

size_t drain_main_queue() {
    size_t n = 0;
    for (;;) {
        Task t;
        {
            std::lock_guard g(g_main_lock);
            if (g_main_tasks.empty()) {
                return n;
            }
            t = std::move(g_main_tasks.front());
            g_main_tasks.pop_front();
        }
        t();
        ++n;
    }
}

void mark_main_thread() { g_main_id = std::this_thread::get_id(); }
bool on_main_thread() { return g_main_id.load() == std::this_thread::get_id(); }

void spawn(Task fn) { asio::post(workers(), std::move(fn)); }
void spawn_blocking(Task fn) { asio::post(blocking(), std::move(fn)); }

void stop_pools() {
    std::unique_ptr<asio::thread_pool> w, b;
    {
        std::lock_guard g(g_pool_lock);
        w = std::move(g_workers);
        b = std::move(g_blocking);
    }
    if (w) w->join();
    if (b) b->join();
}

void set_thread_name(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void run_after(int64_t ms, Task fn) {
    auto& svc = timers();
    auto timer = std::make_shared<asio::steady_timer>(svc.io, std::chrono::milliseconds(ms));
    timer->async_wait([timer, fn = std::move(fn)](const std::error_code& ec) {
        if (!ec) {
            fn();
        }
    });
}

std::shared_ptr<GenerationState> Generation::make_state() {
    return std::make_shared<GenerationState>();
}
uint64_t Generation::bump() { return ++state_->value; }
uint64_t Generation::current() const { return state_->value.load(); }

}  // namespace base
