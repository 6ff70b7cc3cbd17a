/*
 * Fetches icons from the Windows shell and answers them as PNG data addresses. app_icon and
 * exe_icon each build a cache key and a parsing name and hand both to cached_icon, which reads the
 * file on disk or else goes through shell_icon_png for a fresh picture. A cache hit is answered
 * without asking the shell, so a changed icon shows only once its cache file is gone. The size is
 * part of the key, so two sizes of one icon are two files.
 */
#include "shell/apps/icons.h"

#include <algorithm>
#include <cstdio>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/image.h"
#include "base/siphash.h"
#include "shell/platform/platform.h"
#include "win/shell_items.h"

namespace shell::apps {
namespace {

// The largest icon the shell draws, and more than any page shows; beyond it one picture takes
// seconds and megabytes of cache, or more memory than there is.
constexpr int k_max_icon_size = 1024;

std::optional<std::string> cached_icon(const std::string& key, const std::string& parsing_name,
                                       int size) {
    if (size < 1 || size > k_max_icon_size) {
        return std::nullopt;
    }
    const auto file = platform::data_subdir("cache\\icons") / icon_cache_file_name(key);
    std::optional<std::string> png;
    if (auto bytes = base::read_regular_file(file, 4u << 20)) {
        png = std::move(*bytes);
    } else {
        png = shell_icon_png(parsing_name, size);
        // A failure leaves before the write, so nothing is cached for it and the next request asks
        // the shell again.
        if (!png) {
            return std::nullopt;
        }
        // Through a temporary file, so that a request reading at the same moment never sees
        // half a picture.
        (void)base::write_file_atomic(file, *png);
    }
    return "data:image/png;base64," + base::base64_encode(*png);
}

}  // namespace

std::string icon_cache_file_name(std::string_view key) {
    std::string input(key);
    input.push_back('\xff');
    // Sixteen digits and the terminating null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(base::siphash13(input)));
    return std::string(hex) + ".png";
}

std::vector<uint8_t> unpremultiply_bgra(const std::vector<uint8_t>& bgra) {
    std::vector<uint8_t> rgba(bgra.size());
    // The bound i + 3 keeps all four reads inside the buffer; bytes left over after the last whole
    // pixel stay zero.
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        const unsigned a = bgra[i + 3];
        if (a == 0) {
            continue;  // zero-filled already
        }
        // Divides by alpha, rounding to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 =
        // 128. A colour above its alpha would pass 255, so it is capped: c = 200 with a = 100
        // gives 510 and becomes 255. Alpha zero must be skipped before this division.
        auto straight = [a](unsigned c) {
            return static_cast<uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
        };
        rgba[i] = straight(bgra[i + 2]);
        rgba[i + 1] = straight(bgra[i + 1]);
        rgba[i + 2] = straight(bgra[i]);
        rgba[i + 3] = static_cast<uint8_t>(a);
    }
    return rgba;
}

std::optional<std::string> shell_icon_png(const std::string& parsing_name, int size) {
    auto bmp = win::shell_item_image(parsing_name, size,
                                     win::k_siigbf_biggersizeok | win::k_siigbf_icononly);
    // The buffer has to hold exactly four bytes a pixel, since the encoder is told the width and
    // height separately. The cast makes the product a size_t before it can outgrow an int.
    if (!bmp || bmp->width < 1 || bmp->height < 1 ||
        bmp->bgra.size() != static_cast<size_t>(bmp->width) * bmp->height * 4) {
        return std::nullopt;
    }
    auto png = base::image::encode_png({static_cast<uint32_t>(bmp->width),
                                        static_cast<uint32_t>(bmp->height),
                                        unpremultiply_bgra(bmp->bgra)});
    if (!png) {
        return std::nullopt;
    }
    return std::move(*png);
}

std::optional<std::string> app_icon(std::string_view app_id, int size) {
    const std::string key = std::string(app_id) + "@" + std::to_string(size);
    // An id such as "file:C:\a.lnk" names a file, so the prefix is cut and "C:\a.lnk" remains; any
    // other id is looked up in the shell's AppsFolder.
    const std::string parsing_name = app_id.size() >= 5 && app_id.starts_with("file:")
                                         ? std::string(app_id.substr(5))
                                         : "shell:AppsFolder\\" + std::string(app_id);
    return cached_icon(key, parsing_name, size);
}

std::optional<std::string> exe_icon(std::string_view path, int size) {
    // The "path:" prefix keeps this key apart from that of an app id with the same text.
    const std::string key = "path:" + std::string(path) + "@" + std::to_string(size);
    return cached_icon(key, std::string(path), size);
}

}  // namespace shell::apps
