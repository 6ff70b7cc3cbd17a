#include "base/phc.h"

#include <argon2.h>
#include <sodium.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <string>
#include <vector>

namespace base {
namespace {

constexpr uint32_t k_memory_kib = 19456;
constexpr uint32_t k_passes = 2;
// One lane, a 16-byte salt and a 32-byte hash are libsodium's own and only form.
static_assert(crypto_pwhash_argon2id_SALTBYTES == 16 && crypto_pwhash_argon2id_STRBYTES >= 97);
// Bounds of what a stored string may ask for, so a damaged file can't make a check take the
// machine's memory or minutes.
constexpr uint32_t k_max_memory_kib = 1u << 20;
constexpr uint32_t k_max_passes = 64;
constexpr uint32_t k_max_lanes = 16;

// The hash takes and frees about 19 MiB at once. The C library keeps freed memory of that size
// in its heap once it has raised its own threshold, so a check made once at unlock would leave
// the process that much larger for the rest of the day: hand it back to the system now.
void give_back_freed_memory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// Hashes and checks of one lane go through libsodium, whose Argon2 uses the processor's vector
// instructions: a third faster than the reference code, with the same result. A sign-in with the
// unlock code waits on one of them.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

Result<std::string> phc_hash(std::string_view text) {
    if (!sodium_ready())
        return err("The system's random source failed.");
    char encoded[crypto_pwhash_argon2id_STRBYTES];
    const int rc = crypto_pwhash_argon2id_str(encoded, text.data(), text.size(), k_passes,
                                              size_t{k_memory_kib} * 1024);
    give_back_freed_memory();
    if (rc != 0)
        return err("The hash could not be made: the system is out of memory.");
    return std::string(encoded);
}

bool verify_phc(std::string_view stored, std::string_view text) {
    argon2_type type;
    if (stored.starts_with("$argon2id$"))
        type = Argon2_id;
    else if (stored.starts_with("$argon2i$"))
        type = Argon2_i;
    else if (stored.starts_with("$argon2d$"))
        type = Argon2_d;
    else
        return false;
    // The parameters the string names, checked before any memory is taken.
    const size_t m = stored.find("m=");
    const size_t t = stored.find(",t=");
    const size_t p = stored.find(",p=");
    if (m == std::string_view::npos || t == std::string_view::npos || p == std::string_view::npos)
        return false;
    auto number = [&](size_t at) -> uint64_t {
        uint64_t v = 0;
        size_t i = at;
        while (i < stored.size() && stored[i] >= '0' && stored[i] <= '9' && v < (1ull << 40))
            v = v * 10 + static_cast<uint64_t>(stored[i++] - '0');
        return i == at ? 0 : v;
    };
    const uint64_t mv = number(m + 2), tv = number(t + 3), pv = number(p + 3);
    if (mv == 0 || mv > k_max_memory_kib || tv == 0 || tv > k_max_passes || pv == 0 ||
        pv > k_max_lanes)
        return false;
    const std::string encoded(stored);
    bool ok;
    if (pv == 1 && type != Argon2_d && stored.find("$v=19$") != std::string_view::npos &&
        sodium_ready()) {
        ok = (type == Argon2_id ? crypto_pwhash_argon2id_str_verify
                                : crypto_pwhash_argon2i_str_verify)(encoded.c_str(), text.data(),
                                                                    text.size()) == 0;
    } else {
        ok = argon2_verify(encoded.c_str(), text.data(), text.size(), type) == ARGON2_OK;
    }
    give_back_freed_memory();
    return ok;
}

}  // namespace base
