// session.json's reader on any bytes: the watchdog and the next start read what a killed shell or
// an older version left behind. It must never crash, and what it accepts must be written and read
// back to the same record, the written text being stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/session/shell.h"

using namespace shell::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto s = parse_session(text);
    if (s) {
        std::string written = session_json(*s);
        auto back = parse_session(written);
        if (!back || !(*back == *s) || session_json(*back) != written) {
            std::abort();
        }
    }
    return 0;
}
