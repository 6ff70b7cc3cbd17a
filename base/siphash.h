#pragma once
// SipHash with a chosen number of compression and finalisation rounds (2-4 is the reference
// form, 1-3 the faster one), over a 128-bit key given as two 64-bit halves.
#include <cstdint>
#include <string_view>

namespace base {

uint64_t siphash(std::string_view bytes, uint64_t k0, uint64_t k1, int c_rounds, int d_rounds);
inline uint64_t siphash13(std::string_view bytes, uint64_t k0 = 0, uint64_t k1 = 0) {
    return siphash(bytes, k0, k1, 1, 3);
}

}  // namespace base
