#pragma once
// The shell's notifications: "something changed", published by the subsystem where it changed
// and heard by those that subscribed in their own registration, so that no subsystem hands
// another a callback to call it back. Payloads are values; a topic without one only says that.
//
// Any thread may subscribe, publish and end a subscription. Handlers run on the publishing
// thread, outside every lock of the topic, so a handler may publish or subscribe itself. A
// publish already under way when a subscription ends may still call its handler once. The
// shell's topics are made once and never destroyed: threads still running while the process
// exits may publish.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/given.h"

namespace shell::events {

// The handler stays subscribed while this lives; ending it (or moving another in) unsubscribes.
using Subscription = base::Lease;

template <class... Payload>
class Topic {
  public:
    using Handler = std::function<void(const Payload&...)>;

    [[nodiscard]] Subscription subscribe(Handler handler) {
        std::lock_guard g(state_->lock);
        const uint64_t id = ++state_->last_id;
        state_->handlers.emplace_back(id, std::make_shared<const Handler>(std::move(handler)));
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock()) {
                std::lock_guard g(state->lock);
                std::erase_if(state->handlers, [id](const auto& h) { return h.first == id; });
            }
        });
    }

    // Calls every handler subscribed now, in the order they subscribed.
    void publish(const Payload&... payload) const {
        std::vector<std::shared_ptr<const Handler>> now;
        {
            std::lock_guard g(state_->lock);
            now.reserve(state_->handlers.size());
            for (const auto& h : state_->handlers)
                now.push_back(h.second);
        }
        for (const auto& h : now)
            (*h)(payload...);
    }

  private:
    // Shared with the subscriptions, so that one outliving its topic ends harmlessly.
    struct State {
        std::mutex lock;
        uint64_t last_id = 0;
        std::vector<std::pair<uint64_t, std::shared_ptr<const Handler>>> handlers;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The companion browser's installed web apps changed: the app lists are built again. Published
// on the thread that read the browser's answer.
Topic<>& installed_apps_changed();
// A batch of other processes' window events, title changes aside, was handled. Published on the
// window manager's thread.
Topic<>& window_events();

}  // namespace shell::events
