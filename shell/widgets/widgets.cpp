#include "shell/widgets/widgets.h"

#include "base/unbuilt.h"

namespace shell::widgets {

base::Status migrate_widget_sets() {
    return base::not_available_yet("Widget sets");
}

base::Status stats_thread() {
    return base::not_available_yet("The statistics thread");
}
base::Status sync_widget_windows() {
    return base::not_available_yet("The widget windows");
}

}  // namespace shell::widgets
