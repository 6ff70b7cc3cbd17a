// profile.json's reader on any bytes. It must never crash, and what it accepts must be
// written and read back to the same record, the written text being stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/account/records.h"

using namespace shell::account;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto r = parse_profile_json(text);
    if (r) {
        std::string written = profile_json(*r);
        auto back = parse_profile_json(written);
        if (!back || profile_json(*back) != written) {
            std::abort();
        }
    }
    return 0;
}
