#pragma once
// The widget layouts of looks: forgetting what the user arranged on a look, making the desktop a
// look's own layout, and the default arrangement of widgets in columns.
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/looks/neighbours.h"
#include "shell/services/system_facts.h"
#include "shell/settings/look.h"

namespace shell::looks {

// Drops a built-in look's layouts file or an own look's savedWidgets, under looks_lock.
base::Status clear_look_widgets(std::string_view id);

// Lays the enabled widgets out in right-aligned columns from the top right of the first monitor's
// work area (0..1920 x 0..1040 at scale 1 without one). Disabled widgets keep their place.
void arrange_widget_list(std::vector<settings::Widget>& widgets,
                         const std::vector<services::MonitorInfo>& monitors);
// The arrangement stored in the settings, then the widget windows and the change event.
base::Status arrange_widgets(const Neighbours& n);

// The current bar, dock, widgets and widget layout become the own look's; answers it without
// savedWidgets.
base::Result<settings::Look> look_update_layout(std::string_view id);
// Forgets the widgets arranged on a look and, when it is on, puts its own layout back.
base::Status look_widgets_reset(const Neighbours& n, std::string_view id);

}  // namespace shell::looks
