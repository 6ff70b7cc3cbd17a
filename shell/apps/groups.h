#pragma once
// App groups: the list of groups and the user's manual choices in groups.json, and the automatic
// group of an app the user has not placed.
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec.h"
#include "base/result.h"

namespace shell::apps {

struct Group {
    std::string id;
    std::string name;
    std::string color;
    bool operator==(const Group&) const = default;
};

struct GroupsFile {
    std::vector<Group> groups;
    std::map<std::string, std::string> assign;  // app id -> group id
    bool operator==(const GroupsFile&) const = default;
};

const base::codec::Table& codec_table(const Group*);
const base::codec::Table& codec_table(const GroupsFile*);

// The nine groups every file holds, in their display order.
std::span<const Group> builtin_groups();
bool is_builtin_group(std::string_view id);

std::filesystem::path groups_file_path();
// Never fails: a missing or unreadable file reads as no groups and no choices, and the built-in
// groups are appended wherever they are missing.
GroupsFile load_groups_file();
// Normalises (built-in groups, trimmed names of at most 24 characters, choices of existing groups
// only), writes and answers what was written.
base::Result<GroupsFile> save_groups_file(GroupsFile file);
// The compact JSON the commands and the change event carry.
std::string groups_json(const GroupsFile& file);

// The automatic group of an app: always one of the built-in ids.
std::string_view classify_app_group(std::string_view name, std::string_view app_id,
                                    std::string_view target);
// A group name made usable as a folder name; may be empty.
std::string sanitize_file_name(std::string_view name);
// The folder on the desktop that holds a group's shortcuts: the sanitised name, never empty, never
// only dots (the desktop itself or its parent) and never a device name the system reserves (CON,
// NUL, COM1, ...), which on Windows opens the device instead of a folder. The tidy moves
// shortcuts into it and the launcher reads them back from it, so both must take this one name.
std::string group_folder_name(std::string_view group_name);

namespace test_hooks {
// Forgets the browsers read from the registry, so the next classification reads them again.
void forget_registered_browsers();
}  // namespace test_hooks

}  // namespace shell::apps
