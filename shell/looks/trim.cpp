#include "shell/looks/trim.h"

#include <cstdint>

namespace shell::looks {
namespace {

// The code points of Unicode's White_Space property.
bool white_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// The code point that starts at i and its length; an invalid byte counts as a non-space of one.
uint32_t decode_at(std::string_view s, size_t i, size_t& len) {
    const auto b = static_cast<unsigned char>(s[i]);
    len = 1;
    if (b < 0x80) {
        return b;
    }
    size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) {
        return 0xfffd;
    }
    uint32_t c = b & (0xff >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
        const auto cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xc0) != 0x80) {
            return 0xfffd;
        }
        c = (c << 6) | (cont & 0x3f);
    }
    len = n;
    return c;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t len = 0;
        if (!white_space(decode_at(text, start, len))) {
            break;
        }
        start += len;
    }
    // From the front again, remembering where the last non-space ended.
    size_t end = start;
    size_t i = start;
    while (i < text.size()) {
        size_t len = 0;
        const bool space = white_space(decode_at(text, i, len));
        i += len;
        if (!space) {
            end = i;
        }
    }
    return text.substr(start, end - start);
}

}  // namespace shell::looks
