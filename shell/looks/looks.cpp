#include "shell/looks/looks.h"

#include "base/unbuilt.h"

namespace shell::looks {

base::Status auto_look_thread() {
    return base::not_available_yet("The automatic look");
}

}  // namespace shell::looks
