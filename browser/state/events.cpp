#include "browser/state/events.h"

namespace browser {

void emit_to_views(fw::App& app, const std::string& event, const base::Json& payload) {
    // Each page view is the one view of its window; the framework queues the delivery.
    for (std::string_view window : {k_main_window, k_pop_window}) {
        if (auto w = app.window(std::string(window))) {
            w->emit(event, payload);
        }
    }
}

void emit_text_to_views(fw::App& app, const std::string& event, const std::string& payload_json) {
    for (std::string_view window : {k_main_window, k_pop_window}) {
        if (auto w = app.window(std::string(window))) {
            w->emit_json_text(event, payload_json);
        }
    }
}

}  // namespace browser
