#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/events/events.h"

using shell::events::Subscription;
using shell::events::Topic;

TEST(Topic, PublishReachesTheLiveSubscriptionsInTheirOrder) {
    Topic<std::string, int> topic;
    std::vector<std::string> heard;
    std::optional<Subscription> first = topic.subscribe(
        [&](const std::string& s, int n) { heard.push_back("a" + s + std::to_string(n)); });
    Subscription second = topic.subscribe(
        [&](const std::string& s, int n) { heard.push_back("b" + s + std::to_string(n)); });
    topic.publish("x", 1);
    first.reset();  // ended: heard no more
    topic.publish("y", 2);
    Subscription moved = std::move(second);
    EXPECT_FALSE(second.active());
    topic.publish("z", 3);
    moved = Subscription();
    topic.publish("w", 4);
    EXPECT_EQ(heard, (std::vector<std::string>{"ax1", "bx1", "by2", "bz3"}));
}

TEST(Topic, HandlersRunOutsideTheLockAndASubscriptionMayOutliveItsTopic) {
    Subscription late;
    int calls = 0;
    {
        Topic<> topic;
        Subscription self;
        // Subscribing, publishing and ending its own subscription from inside a handler would
        // deadlock under the topic's lock.
        self = topic.subscribe([&] {
            if (++calls == 1) {
                late = topic.subscribe([&] { calls += 10; });
                topic.publish();
                self.reset();
            }
        });
        topic.publish();
        topic.publish();
    }
    // The first publish: its own handler twice (once from inside) and the new one once; the
    // second reaches the new one alone.
    EXPECT_EQ(calls, 1 + 1 + 10 + 10);
    late.reset();  // its topic is gone
    EXPECT_FALSE(late.active());
}

TEST(Topic, ThreadsPublishAndSubscribeAtOnce) {
    Topic<int> topic;
    std::atomic<long> sum{0};
    Subscription kept = topic.subscribe([&](int n) { sum += n; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                Subscription passing = topic.subscribe([](int) {});
                topic.publish(1);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sum.load(), 2000);
}
