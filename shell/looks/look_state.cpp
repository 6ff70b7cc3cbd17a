/*
 * Gathers what a look needs from the current state: the shell sections of the settings, a lasting
 * copy of a generated wallpaper, and the stored cards. Reading the cards gives all of them or none
 * and reports no error, whereas keeping a picture passes on read and write errors.
 */
#include "shell/looks/look_state.h"

#include <cstdio>
#include <system_error>

#include "base/file.h"
#include "base/image.h"
#include "base/json.h"
#include "base/siphash.h"
#include "base/utf.h"
#include "shell/platform/platform.h"
#include "shell/settings/store.h"

namespace shell::looks {

settings::LookShell capture_look_state() {
    // s is a copy of its own, so moving the sections out of it leaves the stored settings alone.
    settings::Settings s = settings::load_settings();
    settings::LookShell shell;
    shell.bar = std::move(s.bar);
    shell.dock = std::move(s.dock);
    shell.widgets = std::move(s.widgets);
    shell.widgetLayout = std::move(s.widgetLayout);
    shell.start = std::move(s.start);
    shell.motion = std::move(s.motion);
    shell.home = std::move(s.home);
    shell.lockFollowsLook = s.lockFollowsLook;
    shell.sounds = std::move(s.sounds);
    return shell;
}

base::Result<std::string> keep_picture(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path picture(path);
    const std::string name = picture.filename().string();
    if (name != k_generated_gradient && name != k_generated_solid) {
        return path;
    }
    std::error_code ec;
    const fs::path folder = platform::data_subdir("wallpapers");
    // The name alone doesn't decide: a file of the same name in another folder is returned
    // unchanged. equivalent compares the folders themselves, not their spelling, and answers false
    // when it can't, which also returns the path as it is.
    if (!fs::equivalent(picture.parent_path(), folder, ec)) {
        return path;
    }
    auto bytes = base::read_regular_file(picture, base::image::k_max_image_file_bytes);
    if (!bytes) {
        return base::err(bytes.error());
    }
    // The name takes 5 + 16 + 4 characters and a terminator, 26 of the 40 bytes. Equal content
    // gives an equal name, so a second call finds the copy and skips the write.
    char kept[40];
    std::snprintf(kept, sizeof kept, "kept-%016llx.png",
                  static_cast<unsigned long long>(base::siphash13(*bytes)));
    const fs::path copy = folder / kept;
    if (!fs::exists(copy, ec)) {
        if (auto written = base::write_file_atomic(copy, *bytes); !written) {
            return base::err(written.error());
        }
    }
    return copy.string();
}

std::filesystem::path look_cards_path() {
    return platform::data_subdir("state") / "looks.json";
}

std::map<std::string, settings::Card> load_look_cards() {
    auto text = base::read_regular_file(look_cards_path(), 16u << 20);
    // No byte-order mark is skipped: a file that starts with one is no JSON object.
    if (!text || !base::is_valid_utf8(*text) || text->starts_with("\xEF\xBB\xBF")) {
        return {};
    }
    // With repeated keys refused, no id reaches emplace twice, where the second card would be
    // dropped silently.
    auto value = base::parse_file_json(*text, base::RepeatedKeys::refused);
    if (!value || !value->is_object()) {
        return {};
    }
    std::map<std::string, settings::Card> cards;
    for (const auto& [id, card_value] : value->items()) {
        auto card = settings::decode_card_value(card_value);
        if (!card) {
            return {};
        }
        cards.emplace(id, std::move(*card));
    }
    return cards;
}

}  // namespace shell::looks
