/*
 * One encoder goes through the text byte by byte; the three named forms only choose which
 * punctuation stays and how a blank is written.
 */
#include "base/url_text.h"

namespace base {

std::string percent_encode(std::string_view text, std::string_view keep, bool blank_plus) {
    static constexpr char k_hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so that a byte from 0x80 up gives table indexes 0 to 15: C3 becomes "%C3".
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || keep.find(ch) != std::string_view::npos;
        // Tested before the blank, so a blank listed in keep stays even with blank_plus.
        if (plain) {
            out += ch;
        } else if (c == ' ' && blank_plus) {
            out += '+';
        } else {
            out += '%';
            out += k_hex[c >> 4];
            out += k_hex[c & 15];
        }
    }
    return out;
}

std::string form_encode(std::string_view text) {
    return percent_encode(text, "*-._", true);
}

std::string percent_encode_unreserved(std::string_view text) {
    return percent_encode(text, "-._~", false);
}

std::string encode_uri_component(std::string_view text) {
    return percent_encode(text, "-_.!~*'()", false);
}

}  // namespace base
