/*
 * Acceptance is an exact match, so changing k_terms_version voids earlier acceptances.
 */
#include "shell/account/account.h"

#include "base/unbuilt.h"
#include "shell/settings/store.h"

namespace shell::account {

bool terms_accepted() {
    return settings::load_settings().termsAccepted == k_terms_version;
}

}  // namespace shell::account
