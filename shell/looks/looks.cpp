/*
 * Runs the automatic look loop with an empty stop token, which can never request a stop.
 */
#include "shell/looks/looks.h"

#include <stop_token>

#include "shell/looks/autolook.h"

namespace shell::looks {

base::Status auto_look_thread(fw::App& app) {
    auto_look_loop(neighbours_for(app), std::stop_token{});
    return {};
}

}  // namespace shell::looks
