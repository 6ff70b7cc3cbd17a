#pragma once
#include "base/result.h"

namespace shell::widgets {

// Brings the widget sets saved in looks up to date.
base::Status migrate_widget_sets();

}  // namespace shell::widgets
