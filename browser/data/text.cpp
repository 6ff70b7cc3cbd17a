/*
 * Trims and splits UTF-8 text at Unicode white space without converting the whole string. Both
 * public functions walk it one scalar at a time through decode_at, and trimming the end steps back
 * to a lead byte first. Malformed bytes pass through unchanged unless they count as white space.
 */
#include "browser/data/text.h"

#include <cstdint>

namespace browser::data {
namespace {

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The scalar value at s[i] and its length in bytes; an invalid byte counts as itself.
std::pair<char32_t, size_t> decode_at(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xE3 >> 4 is 14, so three bytes. A sequence cut off by the
    // end falls back to one byte below.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + n > s.size()) {
        n = 1;
    }
    if (n == 1) {
        return {b, 1};
    }
    // The mask keeps the payload bits of the lead byte. For E3 80 80 it is 0x0F, which leaves 3,
    // and two shifts by 6 give 0x3000.
    char32_t c = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    return {c, n};
}

// Length in bytes of the white space that ends at s.size(), if any scalar there is white space.
size_t trailing_space(std::string_view s) {
    size_t start = s.size();
    while (start > 0) {
        size_t lead = start - 1;
        // Steps back over continuation bytes, at most three, since a sequence has four bytes at
        // most.
        while (lead > 0 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80 &&
               start - lead < 4) {
            --lead;
        }
        auto [c, n] = decode_at(s, lead);
        // The decoded scalar must end exactly at start; otherwise stray continuation bytes follow
        // it and trimming stops.
        if (lead + n != start || !is_unicode_space(c)) {
            break;
        }
        start = lead;
    }
    return s.size() - start;
}

}  // namespace

// The result points into the caller's text and must not outlive it.
std::string_view trim_unicode(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto [c, n] = decode_at(s, i);
        if (!is_unicode_space(c)) {
            break;
        }
        i += n;
    }
    s.remove_prefix(i);
    s.remove_suffix(trailing_space(s));
    return s;
}

std::vector<std::string> split_words(std::string_view s) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < s.size();) {
        auto [c, n] = decode_at(s, i);
        if (is_unicode_space(c)) {
            if (!cur.empty()) {
                out.push_back(std::move(cur));
                cur.clear();
            }
        } else {
            // Appends the bytes as they came, so the pieces keep their exact encoding.
            cur.append(s.substr(i, n));
        }
        i += n;
    }
    if (!cur.empty()) {
        out.push_back(std::move(cur));
    }
    return out;
}

}  // namespace browser::data
