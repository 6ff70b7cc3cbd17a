#pragma once
// What the window manager reaches of the running shell.
#include "framework/app.h"
#include "shell/wm/wm.h"

namespace shell::core {

wm::WmHost wm_host(fw::App& app);
// A theme colour text as a Windows colour value (red in the low byte); 0xFFFFFFFF when the text
// is not a colour.
uint32_t wm_color_value(std::string_view text);

}  // namespace shell::core
