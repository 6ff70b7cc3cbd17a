#include "base/utf.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace base {

std::u16string utf8_to_utf16(std::string_view s) {
    // ASCII, the common case, maps byte for byte.
    if (std::all_of(s.begin(), s.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::u16string(s.begin(), s.end());
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()),
                          static_cast<size_t>(u.length()));
}

std::string utf16_to_utf8(std::u16string_view s) {
    icu::UnicodeString u(reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()));
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string to_lower(std::string_view utf8) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), utf8.size()));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

size_t utf8_length(std::string_view s) {
    size_t n = 0;
    int32_t i = 0;
    const auto len = static_cast<int32_t>(s.size());
    while (i < len) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, len, c);
        ++n;
    }
    return n;
}

std::string utf8_prefix(std::string_view s, size_t n) {
    int32_t i = 0;
    const auto len = static_cast<int32_t>(s.size());
    while (i < len && n > 0) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, len, c);
        --n;
    }
    return std::string(s.substr(0, static_cast<size_t>(i)));
}

bool is_valid_utf8(std::string_view s) {
    int32_t i = 0;
    const auto len = static_cast<int32_t>(s.size());
    while (i < len) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, len, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace base
