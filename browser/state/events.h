#pragma once
// The browser's windows and page views, and the one way its events reach both pages.
#include <string>
#include <string_view>

#include "base/json.h"
#include "framework/app.h"

namespace browser {

inline constexpr std::string_view k_main_window = "main";
inline constexpr std::string_view k_ui_view = "ui";
inline constexpr std::string_view k_pop_window = "pop";
inline constexpr std::string_view k_pop_view = "pop";

// Sends the event to the page view "ui", then to "pop"; a view that is missing is skipped.
void emit_to_views(fw::App& app, const std::string& event, const base::Json& payload);
// The same with the payload as JSON text our own writer made, so a record keeps its key order.
void emit_text_to_views(fw::App& app, const std::string& event, const std::string& payload_json);

}  // namespace browser
