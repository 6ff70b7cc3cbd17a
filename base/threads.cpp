#include "base/threads.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace base {

struct GenerationState {
    std::atomic<uint64_t> value{0};
};

namespace {

std::mutex g_main_lock;
std::deque<Task> g_main_tasks;
std::function<void()> g_waker;
std::atomic<std::thread::id> g_main_id{};

// The blocking pool: up to `limit` threads, each started only when a task finds no thread
// waiting, and each let go once it has waited k_idle without work, so that an idle program holds
// none of them. Tasks run in the order they were posted.
class ElasticPool {
  public:
    explicit ElasticPool(size_t limit) : limit_(limit) {}
    ~ElasticPool() { join(); }

    void post(Task fn) {
        std::unique_lock l(lock_);
        reap(l);
        tasks_.push_back(std::move(fn));
        if (idle_ >= tasks_.size()) {
            changed_.notify_one();
        } else if (threads_.size() < limit_) {
            std::thread t = start_thread([this] { run(); }, "vyre-blocking");
            const auto id = t.get_id();
            threads_.emplace(id, std::move(t));
        }
    }

    // Runs what is queued to its end, then joins every thread.
    void join() {
        std::unique_lock l(lock_);
        stopping_ = true;
        changed_.notify_all();
        while (!threads_.empty() || !retired_.empty()) {
            auto threads = std::move(threads_);
            threads_.clear();
            l.unlock();
            for (auto& [id, t] : threads) {
                t.join();
            }
            l.lock();
            retired_.clear();
        }
    }

  private:
    static constexpr std::chrono::seconds k_idle{30};

    // Joins the threads that let themselves go: they are past their last use of the pool.
    void reap(std::unique_lock<std::mutex>& l) {
        while (!retired_.empty()) {
            auto it = threads_.find(retired_.back());
            retired_.pop_back();
            if (it == threads_.end()) {
                continue;
            }
            std::thread t = std::move(it->second);
            threads_.erase(it);
            l.unlock();
            t.join();
            l.lock();
        }
    }

    void run() {
        std::unique_lock l(lock_);
        for (;;) {
            if (tasks_.empty()) {
                if (stopping_) {
                    return;
                }
                ++idle_;
                const bool woken =
                    changed_.wait_for(l, k_idle, [&] { return !tasks_.empty() || stopping_; });
                --idle_;
                if (!woken) {
                    retired_.push_back(std::this_thread::get_id());
                    return;
                }
                continue;
            }
            Task fn = std::move(tasks_.front());
            tasks_.pop_front();
            l.unlock();
            fn();
            fn = nullptr;
            l.lock();
        }
    }

    const size_t limit_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread::id> retired_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

std::mutex g_pool_lock;
std::unique_ptr<asio::thread_pool> g_workers;
std::unique_ptr<ElasticPool> g_blocking;

asio::thread_pool& workers() {
    std::lock_guard g(g_pool_lock);
    if (!g_workers) {
        g_workers =
            std::make_unique<asio::thread_pool>(std::max(2u, std::thread::hardware_concurrency()));
    }
    return *g_workers;
}

ElasticPool& blocking() {
    std::lock_guard g(g_pool_lock);
    if (!g_blocking) {
        g_blocking = std::make_unique<ElasticPool>(64);
    }
    return *g_blocking;
}

int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// at + ms with a negative delay counted as 0 and the sum held at the end of the range.
int64_t deadline(int64_t at, int64_t ms) {
    if (ms <= 0) {
        return at;
    }
    return at > std::numeric_limits<int64_t>::max() - ms ? std::numeric_limits<int64_t>::max()
                                                         : at + ms;
}

struct TimerJob {
    TimerId id = 0;
    Task fn;
    int64_t period = 0;    // 0: runs once
    bool on_grid = false;  // due only at multiples of the period on the clock
    std::optional<Generation> gen;
    uint64_t gen_value = 0;
    // Sleepers: releases the waiting thread when the job is dropped instead of run.
    Task on_drop;
    bool manual = false;
    bool queued = false;
    bool cancelled = false;
    std::pair<int64_t, uint64_t> key;  // due, then the order of scheduling

    bool still_wanted() const { return !cancelled && (!gen || gen->is(gen_value)); }
};

using Queue = std::map<std::pair<int64_t, uint64_t>, std::shared_ptr<TimerJob>>;

// One queue per clock: jobs keep the clock they were scheduled on, so a test's manual clock never
// sees a job of the steady clock, nor the other way round.
struct TimerService {
    std::mutex lock;
    // The service's thread sleeps in poll() on this counter, with the lock released, and is woken
    // only by a job due sooner than what it waits for (or by the end): a condition variable's
    // timed wait would take the lock back marked as contended, so every wake cost a second
    // system call to release it.
    int steady_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The deadline the thread sleeps towards; the lowest value while it runs jobs, as it looks at
    // the queue again after each.
    int64_t sleeping_until = std::numeric_limits<int64_t>::min();
    std::condition_variable manual_changed;
    Queue steady_queue;
    Queue manual_queue;
    std::unordered_map<TimerId, std::shared_ptr<TimerJob>> jobs;  // pending and running periodic
    std::atomic<bool> manual_active{false};
    std::atomic<int64_t> manual_now{0};
    uint64_t next_id = 1;
    uint64_t next_order = 1;
    bool stopping = false;
    std::thread thread{[this] { run_steady(); }};

    ~TimerService() {
        {
            std::lock_guard g(lock);
            stopping = true;
            wake_steady();
        }
        thread.join();
        if (steady_wake >= 0) {
            ::close(steady_wake);
        }
    }

    void wake_steady() const {
        const uint64_t one = 1;
        if (steady_wake >= 0) {
            (void)!::write(steady_wake, &one, sizeof one);
        }
    }

    // Sleeps up to ms (-1: until woken), the lock released meanwhile.
    void sleep_steady(std::unique_lock<std::mutex>& l, int64_t until, int64_t ms) {
        sleeping_until = until;
        l.unlock();
        if (steady_wake >= 0) {
            pollfd fd{steady_wake, POLLIN, 0};
            (void)::poll(&fd, 1, static_cast<int>(ms));
            uint64_t count = 0;
            while (::read(steady_wake, &count, sizeof count) > 0) {
            }
        } else {
            // Without a counter to wait on, the queue is looked at often enough to keep time.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(ms < 0 ? 10 : std::min<int64_t>(ms, 10)));
        }
        l.lock();
        sleeping_until = std::numeric_limits<int64_t>::min();
    }

    int64_t now_of(bool manual) const { return manual ? manual_now.load() : steady_ms(); }

    // The service's own thread looks at the queue again after each run, so a job it puts back
    // itself wakes nobody, nor does one due after what the thread already waits for.
    void enqueue(const std::shared_ptr<TimerJob>& job, int64_t due, bool from_service = false) {
        job->key = {due, next_order++};
        job->queued = true;
        (job->manual ? manual_queue : steady_queue).emplace(job->key, job);
        if (job->manual) {
            manual_changed.notify_all();
        } else if (!from_service && due < sleeping_until) {
            wake_steady();
        }
    }

    // The first multiple of the job's period at or after `at`, when it keeps to the grid.
    static int64_t on_grid(const TimerJob& job, int64_t at) {
        if (!job.on_grid || job.period <= 1) {
            return at;
        }
        const int64_t r = at % job.period;
        if (r == 0) {
            return at;
        }
        const int64_t up = job.period - (r < 0 ? r + job.period : r);
        return deadline(at, up);
    }

    TimerId schedule(int64_t ms, std::shared_ptr<TimerJob> job) {
        std::lock_guard g(lock);
        job->id = next_id++;
        job->manual = manual_active.load();
        jobs.emplace(job->id, job);
        enqueue(job, on_grid(*job, deadline(now_of(job->manual), ms)));
        return job->id;
    }

    // Takes the first job of the queue and runs it (the lock released meanwhile), then schedules
    // its next run. Returns whether it ran.
    bool run_first(std::unique_lock<std::mutex>& l, Queue& queue) {
        auto job = queue.begin()->second;
        queue.erase(queue.begin());
        job->queued = false;
        if (!job->still_wanted()) {
            jobs.erase(job->id);
            return false;
        }
        if (job->period == 0) {
            jobs.erase(job->id);
        }
        l.unlock();
        job->fn();
        l.lock();
        if (job->period == 0) {
            return true;
        }
        const int64_t due = job->key.first;
        const int64_t now = now_of(job->manual);
        int64_t next = deadline(due, job->period);
        if (next <= now) {
            next = on_grid(*job, deadline(now, job->period));
        }
        // A job already at the end of the clock's range can never come due again.
        if (!job->still_wanted() || next <= due) {
            jobs.erase(job->id);
        } else {
            enqueue(job, next, true);
        }
        return true;
    }

    void run_steady() {
        begin_thread();
        set_thread_name("vyre-timers");
        std::unique_lock l(lock);
        while (!stopping) {
            if (steady_queue.empty()) {
                sleep_steady(l, std::numeric_limits<int64_t>::max(), -1);
                continue;
            }
            const int64_t due = steady_queue.begin()->first.first;
            const int64_t now = steady_ms();
            if (due > now) {
                // Waits in bounded steps so that a far deadline never overflows poll's type.
                constexpr int64_t k_longest_wait_ms = 3'600'000;
                sleep_steady(l, due, std::min(due - now, k_longest_wait_ms));
                continue;
            }
            run_first(l, steady_queue);
        }
    }
};

TimerService& timers() {
    static TimerService service;
    return service;
}

std::shared_ptr<TimerJob> make_job(Task fn, int64_t period, const Generation* gen) {
    auto job = std::make_shared<TimerJob>();
    job->fn = std::move(fn);
    job->period = period;
    if (gen) {
        job->gen = *gen;
        job->gen_value = gen->current();
    }
    return job;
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

void mark_main_thread() {
    g_main_id = std::this_thread::get_id();
}
bool on_main_thread() {
    return g_main_id.load() == std::this_thread::get_id();
}

void delete_on_main(Task del) {
    if (on_main_thread() || g_main_id.load() == std::thread::id()) {
        del();
        return;
    }
    post_to_main(std::move(del));
}

namespace {

// The pools start their threads themselves, and a new thread has the name of the one that started
// it (the timer thread's, most often): each begins, and takes its pool's own name, on its first
// task.
void begin_pool_thread(const char* name) {
    thread_local const bool begun = [name] {
        begin_thread();
        set_thread_name(name);
        return true;
    }();
    (void)begun;
}

}  // namespace

void spawn(Task fn) {
    asio::post(workers(), [fn = std::move(fn)] {
        begin_pool_thread("vyre-work");
        fn();
    });
}
void spawn_blocking(Task fn) {
    blocking().post(std::move(fn));
}

void stop_pools() {
    std::unique_ptr<asio::thread_pool> w;
    std::unique_ptr<ElasticPool> b;
    {
        std::lock_guard g(g_pool_lock);
        w = std::move(g_workers);
        b = std::move(g_blocking);
    }
    if (w)
        w->join();
    if (b)
        b->join();
}

void set_thread_name(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

namespace {

// The calling thread's signal stack: mapped on first use, so untouched pages cost nothing, and
// taken off the thread before it is unmapped as the thread ends.
class SignalStack {
  public:
    SignalStack() {
        void* m = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (m == MAP_FAILED) {
            return;
        }
        stack_t alt{};
        alt.ss_sp = m;
        alt.ss_size = size_;
        if (::sigaltstack(&alt, nullptr) != 0) {
            ::munmap(m, size_);
            return;
        }
        memory_ = m;
    }
    ~SignalStack() {
        if (!memory_) {
            return;
        }
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        (void)::sigaltstack(&off, nullptr);
        ::munmap(memory_, size_);
    }
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

  private:
    // What the system asks of a signal stack, and room for a handler that formats its line.
    const size_t size_ = static_cast<size_t>(SIGSTKSZ) + 64 * 1024;
    void* memory_ = nullptr;
};

}  // namespace

void begin_thread() {
    thread_local SignalStack stack;
    (void)stack;
}

std::thread start_thread(Task fn, const std::string& name) {
    return std::thread([fn = std::move(fn), name] {
        begin_thread();
        if (!name.empty()) {
            set_thread_name(name);
        }
        fn();
    });
}

int64_t clock_ms() {
    return timers().now_of(timers().manual_active.load());
}

TimerId run_after(int64_t ms, Task fn) {
    return timers().schedule(ms, make_job(std::move(fn), 0, nullptr));
}

TimerId run_after(int64_t ms, const Generation& gen, Task fn) {
    return timers().schedule(ms, make_job(std::move(fn), 0, &gen));
}

TimerId run_every(int64_t period_ms, Task fn) {
    period_ms = std::max<int64_t>(period_ms, 1);
    return timers().schedule(period_ms, make_job(std::move(fn), period_ms, nullptr));
}

TimerId run_every(int64_t period_ms, const Generation& gen, Task fn) {
    period_ms = std::max<int64_t>(period_ms, 1);
    return timers().schedule(period_ms, make_job(std::move(fn), period_ms, &gen));
}

TimerId run_every_on_grid(int64_t period_ms, const Generation& gen, Task fn) {
    period_ms = std::max<int64_t>(period_ms, 1);
    auto job = make_job(std::move(fn), period_ms, &gen);
    job->on_grid = true;
    return timers().schedule(period_ms, std::move(job));
}

TimerId run_every_on_grid(int64_t period_ms, Task fn) {
    period_ms = std::max<int64_t>(period_ms, 1);
    auto job = make_job(std::move(fn), period_ms, nullptr);
    job->on_grid = true;
    return timers().schedule(period_ms, std::move(job));
}

bool cancel_timer(TimerId id) {
    auto& svc = timers();
    std::lock_guard g(svc.lock);
    auto it = svc.jobs.find(id);
    if (it == svc.jobs.end()) {
        return false;
    }
    auto job = it->second;
    svc.jobs.erase(it);
    job->cancelled = true;
    if (job->queued) {
        (job->manual ? svc.manual_queue : svc.steady_queue).erase(job->key);
        job->queued = false;
    }
    return true;
}

void sleep_on_clock(int64_t ms) {
    // On the steady clock the caller sleeps by itself: a job on the service's thread that wakes
    // it would wake two threads (and the service's thread a second time when the sleep ends
    // sooner than what it waits for) where one will do.
    if (!timers().manual_active.load()) {
        if (ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        return;
    }
    struct Wake {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
    };
    auto wake = std::make_shared<Wake>();
    Task release = [wake] {
        {
            std::lock_guard g(wake->lock);
            wake->done = true;
        }
        wake->cv.notify_all();
    };
    auto job = make_job(release, 0, nullptr);
    job->on_drop = release;
    timers().schedule(ms, std::move(job));
    std::unique_lock l(wake->lock);
    wake->cv.wait(l, [&] { return wake->done; });
}

ManualClock::ManualClock(int64_t start_ms) {
    auto& svc = timers();
    std::lock_guard g(svc.lock);
    if (svc.manual_active.load()) {
        throw std::logic_error("a ManualClock is already running");
    }
    svc.manual_now = start_ms;
    svc.manual_active = true;
}

ManualClock::~ManualClock() {
    auto& svc = timers();
    Queue dropped;
    {
        std::lock_guard g(svc.lock);
        dropped.swap(svc.manual_queue);
        for (auto& [key, job] : dropped) {
            svc.jobs.erase(job->id);
            job->cancelled = true;
            job->queued = false;
        }
        svc.manual_active = false;
    }
    svc.manual_changed.notify_all();
    for (auto& [key, job] : dropped) {
        if (job->on_drop) {
            job->on_drop();
        }
    }
}

int64_t ManualClock::now() const {
    return timers().manual_now.load();
}

size_t ManualClock::advance(int64_t ms) {
    auto& svc = timers();
    std::unique_lock l(svc.lock);
    const int64_t target = deadline(svc.manual_now.load(), ms);
    size_t runs = 0;
    while (!svc.manual_queue.empty() && svc.manual_queue.begin()->first.first <= target) {
        svc.manual_now = std::max(svc.manual_now.load(), svc.manual_queue.begin()->first.first);
        if (svc.run_first(l, svc.manual_queue)) {
            ++runs;
        }
    }
    svc.manual_now = target;
    return runs;
}

size_t ManualClock::pending() const {
    auto& svc = timers();
    std::lock_guard g(svc.lock);
    return svc.manual_queue.size();
}

void ManualClock::wait_pending(size_t n) const {
    auto& svc = timers();
    std::unique_lock l(svc.lock);
    svc.manual_changed.wait(l, [&] { return svc.manual_queue.size() >= n; });
}

std::shared_ptr<GenerationState> Generation::make_state() {
    return std::make_shared<GenerationState>();
}
uint64_t Generation::bump() {
    return ++state_->value;
}
uint64_t Generation::current() const {
    return state_->value.load();
}

}  // namespace base
