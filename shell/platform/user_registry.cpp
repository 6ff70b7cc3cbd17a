/*
 * Writes string and number values under the current user's registry key through one helper, which
 * turns any failure into an error naming the key and value. Writing cursor values and reloading
 * the cursors are separate steps, so a caller writes all its values first and reloads once.
 */
#include "shell/platform/user_registry.h"

#include <string>

#include "win/cursors.h"
#include "win/error.h"
#include "win/registry.h"

namespace shell::platform {
namespace {

base::Status write_value(std::string_view subkey, std::string_view name,
                         const win::RegValue& value) {
    if (win::reg_set_value(win::RegRoot::current_user, std::string(subkey), std::string(name),
                           value) != win::k_error_success) {
        return base::err("couldn't write HKCU\\" + std::string(subkey) + "\\" + std::string(name));
    }
    return {};
}

}  // namespace

base::Status reg_set_string(std::string_view subkey, std::string_view name, std::string_view text,
                            bool expand) {
    // Text holding variables such as %SystemRoot% needs the expandable type, or readers take it
    // literally.
    return write_value(subkey, name,
                       expand ? win::RegValue::expand_sz(std::string(text))
                              : win::RegValue::sz(std::string(text)));
}

base::Status set_cursor_dword(std::string_view name, uint32_t value) {
    return write_value("Control Panel\\Cursors", name, win::RegValue::dword(value));
}

void reload_system_cursors() {
    (void)win::reload_cursors(win::k_spif_updateinifile | win::k_spif_sendchange);
}

}  // namespace shell::platform
