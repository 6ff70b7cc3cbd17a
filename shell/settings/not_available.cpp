/*
 * Turns the caller's text into an error with one fixed wording.
 */
#include "shell/settings/not_available.h"

#include <string>

namespace shell::settings {

base::Err not_available_yet(std::string_view what) {
    return base::err(std::string(what) + " is not available yet.");
}

}  // namespace shell::settings
