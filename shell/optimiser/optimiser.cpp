#include "shell/optimiser/optimiser.h"

#include "base/unbuilt.h"

namespace shell::optimiser {

base::Status open_optimiser_window(fw::App&) {
    return base::not_available_yet("The optimiser");
}

}  // namespace shell::optimiser
