#include "shell/widgets/widgets.h"

#include "base/unbuilt.h"

namespace shell::widgets {

base::Status migrate_widget_sets() {
    return base::not_available_yet("Widget sets");
}

base::Status stats_thread() {
    return base::not_available_yet("The statistics thread");
}

}  // namespace shell::widgets
