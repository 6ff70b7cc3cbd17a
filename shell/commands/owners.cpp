// The commands whose whole work is a few lines: program information, the log, the settings
// record as stored, the settings window's pending tab and quitting.
#include "shell/commands/owners.h"

#include <filesystem>
#include <system_error>

#include "base/unbuilt.h"
#include "base/utf.h"
#include "shell/commands/internal.h"
#include "shell/core/platform.h"
#include "shell/settings/apply.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"

namespace shell::commands {

Reply app_version(const Call&) {
    return base::Json(std::string(k_app_version));
}

namespace owners {

Reply log_page(const Call& call) {
    core::log_page(call.label, call.args.text("kind"), call.args.text("msg"));
    return {};
}

Reply get_settings(const Call&) {
    return Reply::json_text(settings::settings_to_json(settings::load_settings()));
}

Reply take_pending_tab(const Call& call) {
    auto ctx = command_context();
    if (!ctx->take_pending_tab) {
        return base::not_available_yet(call.name);
    }
    auto tab = ctx->take_pending_tab();
    return tab ? base::Json(std::move(*tab)) : base::Json();
}

Reply quit_app(const Call& call) {
    auto ctx = command_context();
    if (!ctx->quit_shell) {
        return base::not_available_yet(call.name);
    }
    ctx->quit_shell(call.app, 0);
    return {};
}

Reply whats_new_release(const Call&) {
    return base::Json(std::string(k_whats_new_release));
}

// Stores the record only: the other windows keep their copy until the next change event.
Reply whats_new_seen(const Call&) {
    auto written = settings::update_settings_file([](settings::Settings& s) {
        s.whatsNewSeen = std::string(k_whats_new_release);
        return true;
    });
    if (!written.ok()) {
        return Reply::error(written.error());
    }
    return {};
}

// Failures are ignored: the button either shows the folder or does nothing.
Reply open_log_folder(const Call&) {
    std::error_code ec;
    std::filesystem::create_directories(core::logs_dir(), ec);
    const std::string text = base::utf16_to_utf8(base::utf8_to_utf16(core::logs_dir().string()));
    (void)core::shell_open(text, std::nullopt);
    return {};
}

Reply save_settings(const Call& call) {
    auto ctx = command_context();
    if (!ctx->settings_neighbours) {
        return base::not_available_yet(call.name);
    }
    const settings::Neighbours neighbours = ctx->settings_neighbours(call.app);
    auto saved = settings::save_settings(settings::settings_store(), neighbours, call.args.body());
    if (!saved.ok()) {
        return Reply::error(saved.error());
    }
    return Reply::json_text(std::move(saved.value()));
}

}  // namespace owners
}  // namespace shell::commands
