/*
 * Computes a keyed 64-bit hash of a byte string. The two key halves seed four state words, each
 * whole 8-byte word of input is mixed in, and a closing word adds the leftover bytes and the
 * length. Finishing rounds then stir the state before it is folded into one number.
 */
#include "base/siphash.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace base {
namespace {

// b must lie in 1 to 63: at 0 the right shift would be by 64, which is undefined.
constexpr uint64_t rotl(uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct State {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    void compress(uint64_t m, int rounds) {
        v3 ^= m;
        for (int i = 0; i < rounds; ++i) {
            round();
        }
        v0 ^= m;
    }
};

// Takes n up to 8; none gives 0. The bytes 01 02 give 0x0201.
uint64_t load_le(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    }
    return v;
}

// One whole word, read as the little-endian number it is.
uint64_t load_word(const unsigned char* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v;
        // Copied because p need not be aligned for a uint64_t.
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return load_le(p, 8);
    }
}

// With the round counts as compile-time constants (std::integral_constant), the common
// SipHash-1-3 of a large file (a picture's cache key) runs at the speed of its rounds, not of the
// loop around them.
template <class Compress, class Finish>
uint64_t hash_with(std::string_view bytes, uint64_t k0, uint64_t k1, Compress c_rounds,
                   Finish d_rounds) {
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        s.compress(load_word(p + i), c_rounds);
    }
    // At most 7 bytes are left, so the top byte is free for the length modulo 256. For 11 bytes,
    // one word went through the loop, three bytes remain and the top byte is 11.
    const uint64_t last = load_le(p + i, n - i) | (static_cast<uint64_t>(n & 0xff) << 56);
    s.compress(last, c_rounds);
    s.v2 ^= 0xff;
    for (int r = 0; r < d_rounds; ++r) {
        s.round();
    }
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

uint64_t siphash(std::string_view bytes, uint64_t k0, uint64_t k1, int c_rounds, int d_rounds) {
    // Both paths give the same hash; other round counts pass as plain ints through the same
    // template.
    if (c_rounds == 1 && d_rounds == 3) {
        return hash_with(bytes, k0, k1, std::integral_constant<int, 1>{},
                         std::integral_constant<int, 3>{});
    }
    return hash_with(bytes, k0, k1, c_rounds, d_rounds);
}

}  // namespace base
