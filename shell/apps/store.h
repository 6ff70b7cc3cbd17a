#pragma once
// What the apps' own files share: reading them, and keeping an unreadable file aside before the
// first save replaces it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"

namespace shell::apps {

// The text without Unicode white space at either end.
std::string trim_space(std::string_view text);

// The file's text with one leading byte-order mark dropped, or nothing when it cannot be read
// or is not UTF-8.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// When path holds a file that reads_ok refuses, copies it to path + ".bad" (replacing an older
// one) and logs one line. Called just before a save replaces the file.
void keep_unreadable_file(const std::filesystem::path& path,
                          bool (*reads_ok)(std::string_view text));

// The shell windows a start of something puts away; nothing before the core set them.
void hide_launcher(fw::App& app);
void close_start(fw::App& app);

namespace detail {
// The process-wide caches, forgotten for a test as a new process would start.
void forget_start_apps_cache();
void forget_launcher_cache();
}  // namespace detail

}  // namespace shell::apps
