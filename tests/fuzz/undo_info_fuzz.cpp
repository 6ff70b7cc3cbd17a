// The reader of the undo information a page sends back, on any JSON value: it must never crash,
// and what it accepts must come back unchanged through the compact writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/looks/undo_info.h"

using base::Json;
using shell::looks::read_undo_info;
using shell::looks::undo_info_json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json v = Json::parse(data, data + size, nullptr, false);
    if (v.is_discarded()) {
        return 0;
    }
    auto undo = read_undo_info(v);
    if (!undo) {
        if (undo.error().empty()) {
            std::abort();
        }
        return 0;
    }
    auto back = read_undo_info(Json::parse(undo_info_json(*undo)));
    if (!back || !(*back == *undo)) {
        std::abort();
    }
    return 0;
}
