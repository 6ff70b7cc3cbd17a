#pragma once
// Argon2id password hashes in the PHC string form ("$argon2id$v=19$m=...,t=...,p=...$salt$hash").
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// A fresh 16-byte salt from the system, 19456 KiB, 2 passes, 1 lane, a 32-byte hash.
Result<std::string> phc_hash(std::string_view text);
// Whether text hashes, with the algorithm, version, parameters and salt the string names, to its
// hash. A string that can't be parsed gives false.
bool verify_phc(std::string_view stored, std::string_view text);

}  // namespace base
