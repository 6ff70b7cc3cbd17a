#include "shell/manifest/manifest.h"

#include <brotli/decode.h>
#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/ui/assets.h"
#include "win/icons.h"

namespace shell::manifest {
namespace {

constexpr const char* k_window_patterns[] = {
    "bar",   "control",   "dock",  "fade",     "launcher", "livewall", "login",
    "looks", "optimiser", "osd",   "peek",     "player",   "presets",  "settings",
    "start", "tutorial",  "wgrid", "whatsnew", "widget-*",
};

// Built-in framework functions granted to every shell window, "area:function".
constexpr const char* k_granted[] = {
    // application
    "app:name",
    "app:version",
    "app:identifier",
    "app:bundle_type",
    "app:framework_version",
    "app:supports_multiple_windows",
    "app:listen",
    "app:unlisten",
    // events
    "event:emit",
    "event:emit_to",
    "event:listen",
    "event:unlisten",
    // images
    "image:from_rgba",
    "image:from_bytes",
    "image:from_path",
    "image:rgba",
    "image:size",
    // menus
    "menu:new",
    "menu:create_default",
    "menu:append",
    "menu:prepend",
    "menu:insert",
    "menu:remove",
    "menu:remove_at",
    "menu:items",
    "menu:get",
    "menu:popup",
    "menu:set_as_app_menu",
    "menu:set_as_window_menu",
    "menu:set_as_windows_menu",
    "menu:set_as_help_menu",
    "menu:text",
    "menu:set_text",
    "menu:is_enabled",
    "menu:set_enabled",
    "menu:set_accelerator",
    "menu:is_checked",
    "menu:set_checked",
    "menu:set_icon",
    // paths
    "path:resolve_directory",
    "path:resolve",
    "path:normalize",
    "path:join",
    "path:dirname",
    "path:extname",
    "path:basename",
    "path:is_absolute",
    // native-object handles
    "resources:close",
    // tray icons
    "tray:new",
    "tray:get_by_id",
    "tray:remove_by_id",
    "tray:set_icon",
    "tray:set_menu",
    "tray:set_tooltip",
    "tray:set_title",
    "tray:set_visible",
    "tray:set_temp_dir_path",
    "tray:set_icon_as_template",
    "tray:set_menu_icon_as_template",
    "tray:set_show_menu_on_left_click",
    // web views
    "webview:get_all_webviews",
    "webview:webview_position",
    "webview:webview_size",
    "webview:internal_toggle_devtools",
    // windows: queries
    "window:get_all_windows",
    "window:scale_factor",
    "window:inner_position",
    "window:outer_position",
    "window:inner_size",
    "window:outer_size",
    "window:is_fullscreen",
    "window:is_minimized",
    "window:is_maximized",
    "window:is_focused",
    "window:is_decorated",
    "window:is_resizable",
    "window:is_maximizable",
    "window:is_minimizable",
    "window:is_closable",
    "window:is_visible",
    "window:is_enabled",
    "window:is_always_on_top",
    "window:title",
    "window:theme",
    "window:current_monitor",
    "window:primary_monitor",
    "window:monitor_from_point",
    "window:available_monitors",
    "window:cursor_position",
    "window:activity_name",
    "window:scene_identifier",
    "window:internal_toggle_maximize",
    // windows: actions
    "window:close",
    "window:minimize",
    "window:hide",
    "window:start_dragging",
    "window:start_resize_dragging",
    "window:set_position",
    "window:set_size",
    "window:set_focus",
    "window:show",
    "window:toggle_maximize",
    // file dialogs
    "dialog:open",
    "dialog:save",
};

class EmbeddedAssets final : public fw::AssetSource {
  public:
    explicit EmbeddedAssets(const ui::AssetTable& t) : t_(t) {}

    std::optional<std::string> get(std::string_view key) const override {
        const ui::AssetRow* row = find(key);
        if (!row) {
            return std::nullopt;
        }
        return decompress(row->stored);
    }

    void iterate(const std::function<void(std::string_view, std::string_view)>& fn) const override {
        for (size_t i = 0; i < t_.count; ++i) {
            fn(t_.rows[i].key, t_.rows[i].stored);
        }
    }

    std::vector<std::string> script_hashes(std::string_view page) const override {
        // Every page gets the hashes of all scripts, then its own.
        std::vector<std::string> out;
        out.reserve(t_.hash_count);
        for (size_t i = 0; i < t_.hash_count; ++i) {
            out.emplace_back(t_.script_hashes[i]);
        }
        const ui::PageHashes* end = t_.pages + t_.page_count;
        const ui::PageHashes* it = std::lower_bound(
            t_.pages, end, page,
            [](const ui::PageHashes& p, std::string_view k) { return p.page < k; });
        if (it != end && it->page == page) {
            for (size_t i = 0; i < it->count; ++i)
                out.emplace_back(it->hashes[i]);
        }
        return out;
    }

  private:
    const ui::AssetRow* find(std::string_view key) const {
        const ui::AssetRow* end = t_.rows + t_.count;
        const ui::AssetRow* it = std::lower_bound(
            t_.rows, end, key, [](const ui::AssetRow& r, std::string_view k) { return r.key < k; });
        if (it != end && it->key == key) {
            return it;
        }
        return nullptr;
    }

    static std::optional<std::string> decompress(std::string_view stored) {
        BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        if (!s) {
            return std::nullopt;
        }
        std::string out(std::max<size_t>(stored.size(), 64), '\0');
        size_t avail_in = stored.size();
        auto* next_in = reinterpret_cast<const uint8_t*>(stored.data());
        size_t produced = 0;
        BrotliDecoderResult r;
        do {
            if (produced == out.size()) {
                out.resize(out.size() * 2);
            }
            size_t avail_out = out.size() - produced;
            auto* next_out = reinterpret_cast<uint8_t*>(out.data()) + produced;
            r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out,
                                              nullptr);
            produced = out.size() - avail_out;
        } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
        BrotliDecoderDestroyInstance(s);
        if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) {
            return std::nullopt;
        }
        out.resize(produced);
        return out;
    }

    const ui::AssetTable& t_;
};

std::optional<fw::Icon> load_default_icon() {
    int w = icon_metric_or_default(win::icon_size_metric(false));
    int h = icon_metric_or_default(win::icon_size_metric(true));
    auto raw = win::load_program_icon(32512, w, h);
    if (!raw) {
        return std::nullopt;
    }
    RawIcon r{raw->width, raw->height, raw->colour_bgra, raw->mask_bgra};
    return icon_from_raw(r);
}

struct ThreadJob {
    const ui::AssetTable* table;
    fw::AppContext ctx;
    bool ok = false;
};

void* context_thread(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    try {
        job->ctx = generated_context(*job->table);
        job->ok = true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "application context assembly failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "application context assembly failed\n");
    }
    return nullptr;
}

}  // namespace

SemVer parse_version(std::string_view text) {
    SemVer v;
    uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    size_t i = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (p < end && i < 3) {
        auto [next, ec] = std::from_chars(p, end, *parts[i]);
        if (ec != std::errc())
            break;
        ++i;
        p = next;
        if (p < end && *p == '.')
            ++p;
    }
    return v;
}

std::string content_security_policy() {
    return "default-src 'self' ipc: http://ipc.localhost; "
           "img-src 'self' data: asset: http://asset.localhost https://th.wallhaven.cc "
           "https://w.wallhaven.cc https://images.unsplash.com https://plus.unsplash.com "
           "https://firebasestorage.googleapis.com https://*.supabase.co; "
           "media-src 'self' asset: http://asset.localhost; "
           "style-src 'self' 'unsafe-inline'; "
           "font-src 'self' data:; "
           "connect-src ipc: http://ipc.localhost";
}

std::vector<std::string> file_scope() {
    return {"$LOCALDATA/Vyreshell/**",
            "**/*.mp4",
            "**/*.webm",
            "**/*.gif",
            "**/*.jpg",
            "**/*.jpeg",
            "**/*.png",
            "**/*.webp",
            "**/*.bmp"};
}

fw::PermissionTable permission_table() {
    fw::PermissionTable t;
    t.window_patterns.assign(std::begin(k_window_patterns), std::end(k_window_patterns));
    t.allowed.assign(std::begin(k_granted), std::end(k_granted));
    std::sort(t.allowed.begin(), t.allowed.end());
    return t;
}

std::shared_ptr<const fw::AssetSource> embedded_assets(const ui::AssetTable& table) {
    return std::make_shared<EmbeddedAssets>(table);
}

int icon_metric_or_default(int metric) {
    return metric > 0 ? metric : 32;
}

std::optional<fw::Icon> icon_from_raw(const RawIcon& raw) {
    if (!raw.colour_bgra || raw.width <= 0 || raw.height <= 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> px = *raw.colour_bgra;
    px.resize(static_cast<size_t>(raw.width) * raw.height * 4, 0);
    bool any_alpha = false;
    for (size_t i = 3; i < px.size(); i += 4) {
        if (px[i] != 0) {
            any_alpha = true;
            break;
        }
    }
    if (!any_alpha) {
        size_t n = std::min(px.size(), raw.mask_bgra.size()) / 4;
        for (size_t i = 0; i < n; ++i) {
            px[i * 4 + 3] = raw.mask_bgra[i * 4] == 0 ? 255 : 0;
        }
    }
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        std::swap(px[i], px[i + 2]);
    }
    return fw::Icon{raw.width, raw.height, std::move(px)};
}

fw::AppContext generated_context(const ui::AssetTable& table) {
    fw::AppContext ctx;
    ctx.identity = {std::string(k_product_name), std::string(k_version), std::string(k_identifier),
                    std::string(k_description), std::string(k_package_name)};
    ctx.scheme = std::string(k_scheme);
    ctx.csp = content_security_policy();
    ctx.file_scope = file_scope();
    ctx.assets = embedded_assets(table);
    ctx.default_icon = load_default_icon();
    ctx.permissions = permission_table();
    return ctx;
}

base::Result<fw::AppContext> assemble_on_big_stack(const ui::AssetTable& table) {
    ThreadJob job{&table, {}, false};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, context_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        return base::err(std::string("unable to create thread with 8MiB stack: ") +
                         std::strerror(rc));
    }
    pthread_join(thread, nullptr);
    if (!job.ok) {
        std::exit(101);
    }
    return std::move(job.ctx);
}

}  // namespace shell::manifest
