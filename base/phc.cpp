#include "base/phc.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <string>
#include <vector>

namespace base {
namespace {

constexpr uint32_t k_memory_kib = 19456;
constexpr uint32_t k_passes = 2;
constexpr uint32_t k_lanes = 1;
constexpr size_t k_salt_bytes = 16;
constexpr size_t k_hash_bytes = 32;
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

}  // namespace

Result<std::string> phc_hash(std::string_view text) {
    unsigned char salt[k_salt_bytes];
    if (RAND_bytes(salt, sizeof salt) != 1)
        return err("The system's random source failed.");
    const size_t length =
        argon2_encodedlen(k_passes, k_memory_kib, k_lanes, k_salt_bytes, k_hash_bytes, Argon2_id);
    std::string encoded(length, '\0');
    const int rc =
        argon2id_hash_encoded(k_passes, k_memory_kib, k_lanes, text.data(), text.size(), salt,
                              sizeof salt, k_hash_bytes, encoded.data(), encoded.size());
    give_back_freed_memory();
    if (rc != ARGON2_OK)
        return err(argon2_error_message(rc));
    encoded.resize(encoded.find('\0'));
    return encoded;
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
    const bool ok = argon2_verify(encoded.c_str(), text.data(), text.size(), type) == ARGON2_OK;
    give_back_freed_memory();
    return ok;
}

}  // namespace base
