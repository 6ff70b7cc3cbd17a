/*
 * Saves and loads shell links as JSON objects; the "shell_link" member that saving writes is the
 * mark loading looks for before it takes the other three.
 */
#include "win/links.h"

#include "base/file.h"
#include "base/json.h"
#include "win/error.h"
#include "win/sim/state.h"

// A link here is a small JSON file under the link's name: what the shell-link object would hold.
namespace win {

uint32_t save_shell_link(const std::filesystem::path& lnk, const ShellLink& link) {
    if (auto code = sim::detail::take_failure("IPersistFile::Save")) {
        return static_cast<uint32_t>(*code);
    }
    base::Json j{{"shell_link", 1},
                 {"target", link.target},
                 {"arguments", link.arguments},
                 {"app_user_model_id", link.app_user_model_id}};
    auto ok = base::write_file_atomic(lnk, base::dump_pretty(j));
    // A failed write is answered with this one code, whatever stopped it.
    return ok ? k_error_success : k_error_path_not_found;
}

std::optional<ShellLink> load_shell_link(const std::filesystem::path& lnk) {
    auto text = base::read_regular_file(lnk, 1u << 20);
    if (!text) {
        return std::nullopt;
    }
    auto j = base::parse_file_json(*text);
    // The mark only has to be present; its value is not compared.
    if (!j || !j->is_object() || !j->contains("shell_link")) {
        return std::nullopt;
    }
    ShellLink link;
    // An absent member leaves its field empty and does not fail the load.
    link.target = j->value("target", "");
    link.arguments = j->value("arguments", "");
    link.app_user_model_id = j->value("app_user_model_id", "");
    return link;
}

}  // namespace win
