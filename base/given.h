#pragma once
// What a part of a program was given when the program put itself together, kept by that part
// and reached where it is used: the latest give that still lives answers, else the part's own
// fallback. A give lasts as long as its lease, so a test that gives its own fake ends it by
// leaving its scope, and a registration that hands its leases to whoever owns it is undone with
// it. Any thread may give, end a lease and read.
//
// A program's own givens (and what keeps their leases) are made once and never destroyed:
// threads still running while the process exits may read them.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace base {

// Ends what it stands for when it ends (or when another is moved in).
class Lease {
  public:
    Lease() = default;
    explicit Lease(std::function<void()> end) : end_(std::move(end)) {}
    Lease(Lease&& other) noexcept : end_(std::exchange(other.end_, {})) {}
    Lease& operator=(Lease&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, {});
        }
        return *this;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { reset(); }

    void reset() {
        if (auto end = std::exchange(end_, {}))
            end();
    }
    bool active() const { return static_cast<bool>(end_); }

  private:
    std::function<void()> end_;
};

template <class T>
class Given {
  public:
    explicit Given(T fallback = T{}) : state_(std::make_shared<State>(std::move(fallback))) {}

    // The latest give still leased, else the fallback; a copy, read under the lock.
    T get() const {
        std::lock_guard g(state_->lock);
        return state_->gives.empty() ? state_->fallback : state_->gives.back().second;
    }

    [[nodiscard]] Lease give(T value) {
        std::lock_guard g(state_->lock);
        const uint64_t id = ++state_->last_id;
        state_->gives.emplace_back(id, std::move(value));
        return Lease([weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock()) {
                // The value leaves the list under the lock and dies outside it.
                std::vector<std::pair<uint64_t, T>> ended;
                std::lock_guard g(state->lock);
                for (auto it = state->gives.begin(); it != state->gives.end(); ++it) {
                    if (it->first == id) {
                        ended.push_back(std::move(*it));
                        state->gives.erase(it);
                        break;
                    }
                }
            }
        });
    }

  private:
    struct State {
        explicit State(T f) : fallback(std::move(f)) {}
        std::mutex lock;
        T fallback;
        uint64_t last_id = 0;
        std::vector<std::pair<uint64_t, T>> gives;
    };
    std::shared_ptr<State> state_;
};

}  // namespace base
