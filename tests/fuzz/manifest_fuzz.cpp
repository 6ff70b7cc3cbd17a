// The update feed's reader on any bytes: the feed comes from the network and pending.json from
// disk. It must never crash, and what it accepts must be written and read back to the same
// manifest, the written text being stable; the version order must stay a strict order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/account/updater.h"

using namespace shell::account;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto m = read_manifest(text);
    if (m) {
        std::string written = manifest_to_json(*m);
        auto back = read_manifest(written);
        if (!back || back->version != m->version || back->date != m->date ||
            back->title != m->title || back->url != m->url || back->sha256 != m->sha256 ||
            back->size != m->size || manifest_to_json(*back) != written) {
            std::abort();
        }
    }
    const size_t cut = size / 2;
    std::string_view a = text.substr(0, cut), b = text.substr(cut);
    if (version_is_newer(a, b) && version_is_newer(b, a)) {
        std::abort();
    }
    if (version_is_newer(a, a)) {
        std::abort();
    }
    return 0;
}
