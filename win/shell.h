#pragma once
// ShellExecute, known folders, the environment and Windows' way of comparing names.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "win/processes.h"
#include "win/types.h"

namespace win {

// ShellExecuteW errors (values of 32 and below).
inline constexpr intptr_t k_se_err_filenotfound = 2;
inline constexpr intptr_t k_se_err_pnf = 3;
inline constexpr intptr_t k_se_err_accessdenied = 5;
inline constexpr intptr_t k_se_err_noassoc = 31;

// ShellExecuteW with no owner window: above 32 on success, an error value (32 or below)
// otherwise.
intptr_t shell_execute(const std::string& verb, const std::string& file,
                       const std::optional<std::string>& params,
                       const std::optional<std::string>& dir, int show_cmd);

inline constexpr uint32_t k_see_mask_nocloseprocess = 0x40;
inline constexpr uint32_t k_error_cancelled = 1223;

// What ShellExecuteExW is given; dir, when none, is no working folder.
struct ShellExecuteExInfo {
    uint32_t mask = 0;
    std::string verb;
    std::string file;
    std::optional<std::string> params;
    std::optional<std::string> dir;
    int show_cmd = 0;
};

// ShellExecuteExW with no owner window. The verb "runas" asks the user for administrator rights
// first; a declined prompt fails with k_error_cancelled. With k_see_mask_nocloseprocess the
// started process's handle comes back when one was started (none for a document opened in a
// running program). A failure's text is error_description of the code, also in last_error.
base::Result<std::optional<Process>> shell_execute_ex(const ShellExecuteExInfo& info);

// SHChangeNotify events and flags.
inline constexpr int32_t k_shcne_assocchanged = 0x08000000;
inline constexpr uint32_t k_shcnf_idlist = 0x0000;

// SHChangeNotify without items: tells Explorer and the settings pages that, for instance, the
// file and protocol associations changed, so they read them again.
void sh_change_notify(int32_t event_id, uint32_t flags);

enum class KnownFolder {
    local_app_data,
    roaming_app_data,
    profile,
    desktop,
    documents,
    downloads,
    programs,  // the Start menu's Programs folder of the user
    temp,
    public_desktop,
    recent,
};

// SHGetKnownFolderPath: a real folder of this machine; none when the call fails.
std::optional<std::filesystem::path> known_folder(KnownFolder folder);
// SHGetKnownFolderPath by the folder id's text ("{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", any case
// of its hexadecimal digits), as the Windows path text it answers ("C:\Program Files"); none for
// an id the system does not know or a failing call.
std::optional<std::string> known_folder_by_id(const std::string& guid);
// GetTempPathW.
std::optional<std::filesystem::path> temp_path();
// GetEnvironmentVariableW: names compare case-insensitively.
std::optional<std::string> get_env(const std::string& name);

// The one comparison of names the Windows way: ordinal, ignoring case by simple upper-casing of
// every character (so "STRASSE" and "straße" differ, "Ä" and "ä" match).
bool names_equal_ci(const std::string& a, const std::string& b);

}  // namespace win
