#pragma once
// The widgets' data commands: note_save, weather, stats_now and sysfetch.
#include "base/result.h"

namespace shell::widgets {

base::Status register_widget_data_owners();

}  // namespace shell::widgets
