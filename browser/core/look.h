#pragma once
// The browser's look: the backdrop and background colours of its windows and page views, the
// colour scheme asked of web pages, and the style variables handed to the popup view.
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "framework/app.h"
#include "framework/window.h"

namespace browser {

struct Look {
    bool glass = false;
    bool light = false;
    std::string bg;
    base::Json vars;  // passed through to the popup view
};

// The object {glass, light, bg, vars} or the array of the same four; anything else, or a
// member missing or of another type, gives the default look.
Look look_from_json(const base::Json& value);
// "#rrggbb" after any number of leading "#" (later characters ignored); else #0f1014.
fw::Rgba look_colour(std::string_view bg);
// A light look never gets a backdrop, nor one while Windows draws no transparency.
bool backdrop_on(const Look& look, bool transparency_on);

// Applies the look to both windows and their views, stores the scheme for the tabs and sends
// the variables to the popup view.
void set_look(fw::App& app, const base::Json& look, uint32_t scheme);
// The variables of the last look, null before the first.
base::Json get_look();
// 0 follow the system, 1 light, 2 dark (the start value); anything else counts as 0.
uint32_t site_color_scheme();

// No look stored and the scheme back at dark (a fresh start in tests).
void reset_look();

}  // namespace browser
