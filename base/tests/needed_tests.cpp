/*
 * Exercises two utilities: a walk over nested tables of named entries that may be empty, and a
 * holder whose value comes from the newest lease still active. The table test collects the names,
 * then clears one entry per round and expects the walk to report just that one. The lease tests
 * end, move and outlive leases, reading the holder between steps where it still exists.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/given.h"
#include "base/needed.h"

namespace {

int one() {
    return 1;
}

// With Needed as Entry the fields carry names and can be empty; with the default, the same struct
// is what unwrapping yields.
template <template <class> class Entry = base::Plain>
struct Inner {
    Entry<std::function<int()>> f;
    Entry<int (*)()> g;
};

struct Table {
    base::Needed<int (*)()> a;
    Inner<base::Needed> inner;
    base::Needed<std::function<std::string(int)>> b;
};

Table full_table() {
    return {.a = {"a", &one},
            .inner = {{"inner.f", [] { return 2; }}, {"inner.g", &one}},
            .b = {"b", [](int n) { return std::to_string(n); }}};
}

}  // namespace

TEST(Needed, TheWalkMeetsEveryEntryOfNestedTablesInOrderAndUnwrapsThem) {
    // inner counts as one field here, while the walk descends into it, so three fields give four
    // names.
    static_assert(base::field_count<Table> == 3);
    static_assert(base::field_count<Inner<>> == 2);
    Table t = full_table();
    std::vector<std::string> names;
    base::for_each_needed(
        t, [&](const auto& e) { names.push_back(e.name() + (e.empty() ? " empty" : "")); });
    EXPECT_EQ(names, (std::vector<std::string>{"a", "inner.f", "inner.g", "b"}));
    const Inner<> plain = base::unwrap_needed<Inner<>>(t.inner);
    EXPECT_EQ(plain.f(), 2);
    EXPECT_EQ(plain.g, &one);
    // Each cleared in turn is the one found empty, and only that one.
    for (size_t i = 0; i < names.size(); ++i) {
        // A fresh table each round keeps an earlier clear from showing up in this one.
        Table c = full_table();
        size_t at = 0;
        base::for_each_needed(c, [&](auto& e) {
            // at counts entries in walk order and so matches the index into names: i = 2 clears
            // inner.g.
            if (at++ == i)
                e.clear();
        });
        std::vector<std::string> empty;
        base::for_each_needed(c, [&](const auto& e) {
            if (e.empty())
                empty.push_back(e.name());
        });
        EXPECT_EQ(empty, std::vector<std::string>{names[i]});
    }
}

TEST(Given, TheLatestLiveGiveAnswersAndEndingOneInAnyOrderFallsBack) {
    base::Given<std::string> given("fallback");
    EXPECT_EQ(given.get(), "fallback");
    base::Lease first = given.give("first");
    {
        base::Lease second = given.give("second");
        EXPECT_EQ(given.get(), "second");
        first.reset();  // an older give ends first: the newer still answers
        EXPECT_EQ(given.get(), "second");
    }
    EXPECT_EQ(given.get(), "fallback");
    base::Lease third = given.give("third");
    // The move carries the give along without ending it: third turns inactive, yet its value still
    // answers.
    base::Lease moved = std::move(third);
    EXPECT_FALSE(third.active());
    EXPECT_EQ(given.get(), "third");
    moved = base::Lease();
    EXPECT_EQ(given.get(), "fallback");
}

TEST(Given, ALeaseMayOutliveWhatItWasGivenTo) {
    // Declared outside the block so that the holder is destroyed first and reset runs after it is
    // gone.
    base::Lease lease;
    {
        base::Given<int> given(0);
        lease = given.give(5);
        EXPECT_EQ(given.get(), 5);
    }
    lease.reset();
    EXPECT_FALSE(lease.active());
}
