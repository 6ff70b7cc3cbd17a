/*
 * Serves a compiled-in page build, turns the program's icon resource into a window icon and builds
 * permission tables. A lookup goes from a binary search over the sorted rows to a fresh Brotli
 * decompression, and a missing key and a damaged stream both come back as nullopt. The icon path
 * asks the system for raw images and hands them to icon_from_raw, which works on plain buffers and
 * needs no system call. The permission path starts from the constant list below and merges the
 * program's extra names into it.
 */
#include "framework/embedded.h"

#include <brotli/decode.h>

#include <algorithm>

#include "win/icons.h"

namespace fw {
namespace {

constexpr int k_program_icon = 32512;

// The order and grouping are for reading only: permission_table sorts its merged copy and drops
// duplicates.
constexpr const char* k_core_default[] = {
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
    // windows: queries and the internal maximise toggle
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
};

// Keeps a reference to the table, not a copy, so the table and the arrays it points to must
// outlive this object. Constant data with static lifetime meets that.
class EmbeddedAssets final : public AssetSource {
  public:
    explicit EmbeddedAssets(const AssetTable& t) : t_(t) {}

    std::optional<std::string> get(std::string_view key) const override {
        const AssetRow* end = t_.rows + t_.count;
        const AssetRow* it = std::lower_bound(
            t_.rows, end, key, [](const AssetRow& r, std::string_view k) { return r.key < k; });
        // lower_bound gives the first row not less than the key, which may be a different key or
        // the end, so equality is still to be checked.
        if (it == end || it->key != key) {
            return std::nullopt;
        }
        return decompress(it->stored);
    }

    // Hands out the stored Brotli bytes as they are; only get decompresses.
    void iterate(const std::function<void(std::string_view, std::string_view)>& fn) const override {
        for (size_t i = 0; i < t_.count; ++i) {
            fn(t_.rows[i].key, t_.rows[i].stored);
        }
    }

    std::vector<std::string> script_hashes(std::string_view page) const override {
        // Every page gets the hashes of all scripts, then its own.
        std::vector<std::string> out(t_.script_hashes, t_.script_hashes + t_.hash_count);
        const PageHashes* end = t_.pages + t_.page_count;
        const PageHashes* it =
            std::lower_bound(t_.pages, end, page,
                             [](const PageHashes& p, std::string_view k) { return p.page < k; });
        if (it != end && it->page == page) {
            out.insert(out.end(), it->hashes, it->hashes + it->count);
        }
        return out;
    }

  private:
    // Decompresses one whole stream into a buffer that doubles when full. For 10 stored bytes that
    // expand to 100, the buffer starts at 64, the first pass fills it, it grows to 128, the second
    // pass ends at 100 and the string is cut to that.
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
            // Worked out anew on each pass, because resize may have moved the buffer. The input
            // pointer and count carry over, so decoding goes on where it stopped.
            auto* next_out = reinterpret_cast<uint8_t*>(out.data()) + produced;
            r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out,
                                              nullptr);
            produced = out.size() - avail_out;
        } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
        BrotliDecoderDestroyInstance(s);
        // A truncated stream leaves the loop asking for more input and fails here; bytes left over
        // after the end of the stream are refused too.
        if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) {
            return std::nullopt;
        }
        out.resize(produced);
        return out;
    }

    const AssetTable& t_;
};

}  // namespace

std::shared_ptr<const AssetSource> embedded_assets(const AssetTable& table) {
    return std::make_shared<EmbeddedAssets>(table);
}

int icon_metric_or_default(int metric) {
    return metric > 0 ? metric : 32;
}

// Without a colour image or with a size of 0 or less there is no icon. A pixel stored as 10, 20,
// 30, 0 with a mask byte of 0 gets alpha 255 and leaves as 30, 20, 10, 255.
std::optional<Icon> icon_from_raw(const RawIcon& raw) {
    if (!raw.colour_bgra || raw.width <= 0 || raw.height <= 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> px = *raw.colour_bgra;
    // Forces exactly four bytes per pixel: a short buffer is padded with zeros, a long one cut.
    // The cast comes first so that the product is computed in size_t, not int.
    px.resize(static_cast<size_t>(raw.width) * raw.height * 4, 0);
    bool any_alpha = false;
    for (size_t i = 3; i < px.size(); i += 4) {
        if (px[i] != 0) {
            any_alpha = true;
            break;
        }
    }
    // One non-zero alpha byte anywhere means the image carries its own alpha and the mask is
    // ignored. Otherwise a mask value of 0 means opaque and anything else transparent; pixels past
    // the end of a short mask keep alpha 0.
    if (!any_alpha) {
        size_t n = std::min(px.size(), raw.mask_bgra.size()) / 4;
        for (size_t i = 0; i < n; ++i) {
            px[i * 4 + 3] = raw.mask_bgra[i * 4] == 0 ? 255 : 0;
        }
    }
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        std::swap(px[i], px[i + 2]);
    }
    return Icon{raw.width, raw.height, std::move(px)};
}

std::optional<Icon> load_default_window_icon() {
    int w = icon_metric_or_default(win::icon_size_metric(false));
    int h = icon_metric_or_default(win::icon_size_metric(true));
    auto raw = win::load_program_icon(k_program_icon, w, h);
    if (!raw) {
        return std::nullopt;
    }
    return icon_from_raw({raw->width, raw->height, raw->colour_bgra, raw->mask_bgra});
}

const std::vector<std::string>& core_default_permissions() {
    // Built on the first call and shared from then on, so the returned reference stays valid until
    // the program exits.
    static const std::vector<std::string> set(std::begin(k_core_default), std::end(k_core_default));
    return set;
}

PermissionTable permission_table(std::vector<std::string> window_patterns,
                                 const std::vector<std::string>& extra) {
    PermissionTable t;
    t.window_patterns = std::move(window_patterns);
    t.allowed = core_default_permissions();
    t.allowed.insert(t.allowed.end(), extra.begin(), extra.end());
    // unique removes only neighbouring duplicates, so the sort has to come first; index_allowed
    // runs last, on the finished list.
    std::sort(t.allowed.begin(), t.allowed.end());
    t.allowed.erase(std::unique(t.allowed.begin(), t.allowed.end()), t.allowed.end());
    t.index_allowed();
    return t;
}

}  // namespace fw
