#pragma once
// The shortcut map: combination texts of keys, the stored shortcut texts and the map of both.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

// Combination text ("Ctrl+Shift+Tab") of a Windows virtual key with its modifiers; empty for a
// key without a name.
std::string key_combination(uint32_t virtual_key, bool ctrl, bool alt, bool shift);
// The combinations of one stored shortcut text: split at commas, except a comma right after "+"
// ("Ctrl+,", the comma key), each trimmed of spaces, empty ones dropped. The page reads the
// texts by the same rule.
std::vector<std::string> split_shortcut_keys(std::string_view keys);
// The key map from the fixed combinations and the user's table.
std::map<std::string, std::string> make_key_map(const std::map<std::string, std::string>& table);

}  // namespace browser
