#pragma once
// Times one call at a time, ours and its anchor taking turns in blocks, so that both sides see
// the same machine load in the same run; prints medians and p99 of single calls.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Figures {
    double median_us = 0;
    double p99_us = 0;
};

inline Figures figures_of(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    if (us.empty()) {
        return {};
    }
    const auto at = [&](double q) {
        return us[std::min(us.size() - 1, static_cast<size_t>(q * static_cast<double>(us.size())))];
    };
    return {at(0.5), at(0.99)};
}

// A sink the optimiser cannot see through, so that a result nobody reads is still computed.
template <class T>
inline void keep(const T& value) {
    __asm__ __volatile__("" : : "g"(&value) : "memory");
}

template <class Ours, class Anchor>
void compare(const char* what, const char* ours_name, Ours&& ours, const char* anchor_name,
             Anchor&& anchor, int calls = 20000) {
    using clock = std::chrono::steady_clock;
    constexpr int k_block = 100;
    std::vector<double> a;
    std::vector<double> b;
    a.reserve(static_cast<size_t>(calls));
    b.reserve(static_cast<size_t>(calls));
    for (int k = 0; k < k_block * 5; ++k) {
        ours();
        anchor();
    }
    const auto time_one = [](auto& fn, std::vector<double>& into) {
        const auto s = clock::now();
        fn();
        const auto e = clock::now();
        into.push_back(std::chrono::duration<double, std::micro>(e - s).count());
    };
    for (int done = 0; done < calls; done += k_block) {
        for (int k = 0; k < k_block; ++k) {
            time_one(ours, a);
        }
        for (int k = 0; k < k_block; ++k) {
            time_one(anchor, b);
        }
    }
    const Figures fa = figures_of(std::move(a));
    const Figures fb = figures_of(std::move(b));
    std::printf("%s (%d calls each, one call per sample)\n", what, calls);
    std::printf("  %-50s median %9.3f us   p99 %9.3f us\n", ours_name, fa.median_us, fa.p99_us);
    std::printf("  %-50s median %9.3f us   p99 %9.3f us\n", anchor_name, fb.median_us, fb.p99_us);
    std::printf("  ratio of medians %.2fx, of p99 %.2fx\n\n", fa.median_us / fb.median_us,
                fa.p99_us / fb.p99_us);
    std::fflush(stdout);
}

}  // namespace bench
