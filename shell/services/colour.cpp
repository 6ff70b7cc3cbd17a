/*
 * Turns a hex text into three channel values and judges from their weighted brightness whether a
 * background is light. The text is trimmed, loses its leading # signs, is widened from three
 * digits to six and then decoded pair by pair. The brightness test goes through the same parser,
 * so both accept the same texts.
 */
#include "shell/services/colour.h"

#include <string>

#include "base/codec_bytes.h"

namespace shell::services {
namespace {

// Unicode white space as UTF-8 at either end of a text.
std::string_view trim_unicode_space(std::string_view t) {
    static const std::string_view spaces[] = {" ",
                                              "\t",
                                              "\n",
                                              "\v",
                                              "\f",
                                              "\r",
                                              "\xC2\x85",
                                              "\xC2\xA0",
                                              "\xE1\x9A\x80",
                                              "\xE2\x80\x80",
                                              "\xE2\x80\x81",
                                              "\xE2\x80\x82",
                                              "\xE2\x80\x83",
                                              "\xE2\x80\x84",
                                              "\xE2\x80\x85",
                                              "\xE2\x80\x86",
                                              "\xE2\x80\x87",
                                              "\xE2\x80\x88",
                                              "\xE2\x80\x89",
                                              "\xE2\x80\x8A",
                                              "\xE2\x80\xA8",
                                              "\xE2\x80\xA9",
                                              "\xE2\x80\xAF",
                                              "\xE2\x81\x9F",
                                              "\xE3\x80\x80"};
    // Removing one space can expose another that stands earlier in the list, so the passes repeat
    // until one removes nothing. Each repeat has shortened the text, which ends the loop.
    bool changed = true;
    while (changed) {
        changed = false;
        for (auto s : spaces) {
            if (t.starts_with(s)) {
                t.remove_prefix(s.size());
                changed = true;
            }
            if (t.ends_with(s)) {
                t.remove_suffix(s.size());
                changed = true;
            }
        }
    }
    return t;
}

}  // namespace

std::optional<Rgb> parse_hex_color(std::string_view text) {
    std::string_view t = trim_unicode_space(text);
    while (!t.empty() && t.front() == '#')
        t.remove_prefix(1);
    std::string hex(t);
    if (hex.size() == 3) {
        // The list copies the characters before hex is replaced. "#1af" becomes "11aaff", which
        // reads as 17, 170, 255.
        hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    }
    if (hex.size() < 6)
        return std::nullopt;
    uint8_t ch[3];
    for (int i = 0; i < 3; ++i) {
        int hi = base::hex_digit(hex[i * 2]);
        int lo = base::hex_digit(hex[i * 2 + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        ch[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return Rgb{ch[0], ch[1], ch[2]};
}

bool is_light_background(std::string_view hex) {
    auto c = parse_hex_color(hex);
    // A text that gives no colour counts as dark.
    if (!c)
        return false;
    // The weights add up to 1, so lum stays within 0 to 1. A grey of 140 gives 0.549 and is not
    // light; 141 gives 0.553 and is.
    double lum = (0.2126 * c->r + 0.7152 * c->g + 0.0722 * c->b) / 255.0;
    return lum > 0.55;
}

}  // namespace shell::services
