#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/siphash.h"

namespace {

std::string bytes_upto(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s.push_back(static_cast<char>(i));
    }
    return s;
}

}  // namespace

TEST(SipHash, MatchesTheReferenceVectorsWithTwoAndFourRounds) {
    const uint64_t k0 = 0x0706050403020100ULL;
    const uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
    const std::pair<int, uint64_t> cases[] = {
        {0, 0x726fdb47dd0e0e31ULL},
        {1, 0x74f839c593dc67fdULL},
        {8, 0x93f5f5799a932462ULL},
    };
    for (const auto& [n, expected] : cases) {
        EXPECT_EQ(base::siphash(bytes_upto(n), k0, k1, 2, 4), expected) << n;
    }
    EXPECT_NE(base::siphash13("app@48\xff"), base::siphash13("app@32\xff"));
    EXPECT_NE(base::siphash13("x"), base::siphash("x", 0, 0, 2, 4));
}
