#pragma once
// The user's files as the start menu sees them: the Recent folder's shortcuts, a search of four
// folders and opening one of their files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec.h"
#include "base/result.h"
#include "framework/app.h"

namespace shell::apps {

struct UserFile {
    std::string name;
    std::string path;
    std::string place;
    int64_t modified = 0;  // seconds since 1970
    bool operator==(const UserFile&) const = default;
};
const base::codec::Table& codec_table(const UserFile*);

struct UserFolder {
    std::string place;
    std::filesystem::path folder;  // empty when its variable is not set
};
// Recent, Desktop, Documents and Downloads, from APPDATA and USERPROFILE as they are now.
std::vector<UserFolder> user_file_folders();

// The eight newest shortcuts of the Recent folder.
std::vector<UserFile> start_recent();
// The twelve newest entries of the four folders whose names hold every word of the query.
std::vector<UserFile> start_files(std::string_view query);
std::string user_files_json(const std::vector<UserFile>& files);

// Opens a file of the four folders with its program; the start menu closes whatever happens.
base::Status open_user_file(fw::App& app, std::string_view path);

}  // namespace shell::apps
