// The change journal's and the measurements' text on any bytes, up to lengths that nest far deeper
// than the readers take: both files are written by scripts and may be changed by anyone. The
// readers must never crash, every entry they give can be written out (the writer recurses once
// per level), and the measurements are always a list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/services/journal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto entries = shell::services::journal_entries(text)) {
        (void)base::dump_pretty(base::Json(*entries));
    }
    const base::Json metrics = shell::services::metrics_from_text(text);
    if (!metrics.is_array()) {
        std::abort();
    }
    (void)base::dump_compact(metrics);
    return 0;
}
