/*
 * Compares SipHash results with fixed expected values, using one key split into two 64-bit halves
 * and messages made of counting bytes. The general function takes its round counts as arguments,
 * while the one-three form is checked through its own function.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/siphash.h"

namespace {

// For n = 3 the bytes are 00 01 02; the leading zero byte is part of the message, so the string's
// length matters.
std::string bytes_upto(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s.push_back(static_cast<char>(i));
    }
    return s;
}

}  // namespace

TEST(SipHash, MatchesTheReferenceVectorsOfBothRoundCounts) {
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
    // The one-three form has a path of its own: its words, the tail and the length byte.
    const std::pair<int, uint64_t> one_three[] = {
        {0, 0xabac0158050fc4dcULL},  {7, 0xd3927d989bb11140ULL},  {8, 0x369095118d299a8eULL},
        {15, 0xd320d86d2a519956ULL}, {63, 0x9d199062b7bbb3a8ULL},
    };
    // With eight-byte words, 7 is a tail alone, 8 one full word, and 63 seven words plus a tail of
    // seven.
    for (const auto& [n, expected] : one_three) {
        EXPECT_EQ(base::siphash13(bytes_upto(n), k0, k1), expected) << n;
    }
    EXPECT_NE(base::siphash13("app@48\xff"), base::siphash13("app@32\xff"));
    EXPECT_NE(base::siphash13("x"), base::siphash("x", 0, 0, 2, 4));
}
