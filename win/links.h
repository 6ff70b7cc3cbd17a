#pragma once
// Shell links (.lnk): IShellLinkW with its target, arguments and the application user-model
// identity in its property store.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace win {

struct ShellLink {
    std::string target;  // the program's path
    std::string arguments;
    std::string app_user_model_id;  // empty when the link carries none
};

// IPersistFile::Save of a new link, replacing any file of that name: a Win32 error code.
uint32_t save_shell_link(const std::filesystem::path& lnk, const ShellLink& link);
// IPersistFile::Load; none when the file is not a readable link.
std::optional<ShellLink> load_shell_link(const std::filesystem::path& lnk);

}  // namespace win
