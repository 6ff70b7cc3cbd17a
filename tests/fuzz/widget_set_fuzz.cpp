// A look's saved widget set, as a layouts file or a look's savedWidgets holds it: reading it must
// never crash, and what it accepts comes back unchanged through the widget-set writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/settings/look_files.h"

using namespace shell::settings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto set = deserialize_widget_set(text);
    if (!set) {
        return 0;
    }
    auto back = deserialize_widget_set(write_widget_set_json(*set));
    if (!back || !(*back == *set)) {
        std::abort();
    }
    return 0;
}
