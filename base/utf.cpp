/*
 * Converts text between UTF-8, UTF-16 and UTF-32, and lower-cases, counts, cuts, checks and trims
 * it. ICU does the strict decoding, either of a whole string or, through U8_NEXT, of one sequence
 * at a time. The WTF-8 pair handles surrogates by hand, because strict UTF-8 has no form for them.
 * No function keeps state between calls.
 */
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
    // ICU's buffer need not end in a zero, so the length goes with it.
    return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()),
                          static_cast<size_t>(u.length()));
}

std::string utf16_to_utf8(std::u16string_view s) {
    icu::UnicodeString u(reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()));
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::u32string utf8_to_utf32(std::string_view s) {
    const std::u16string u16 = utf8_to_utf16(s);
    std::u32string out;
    // Enough for any input, as a code point takes at least one UTF-16 unit.
    out.reserve(u16.size());
    for (size_t i = 0; i < u16.size(); ++i) {
        char32_t c = u16[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 &&
            u16[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // second unit is then skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (u16[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

std::string to_lower(std::string_view utf8) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), utf8.size()));
    // The root locale gives the same result on every system; a Turkish one would turn "I" into a
    // dotless i.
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
        // Moves i on by at least one byte even when the sequence is ill-formed, so the loop ends.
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
    // i stands at the end of a sequence, so no character is cut in two; when n exceeds the length,
    // the whole text comes back.
    return std::string(s.substr(0, static_cast<size_t>(i)));
}

bool is_valid_utf8(std::string_view s) {
    int32_t i = 0;
    const auto len = static_cast<int32_t>(s.size());
    while (i < len) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, len, c);
        // U8_NEXT gives a negative value for ill-formed input, overlong forms and encoded
        // surrogates included.
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::u16string wtf8_to_utf16(std::string_view s) {
    const auto* b = reinterpret_cast<const uint8_t*>(s.data());
    const auto len = static_cast<int32_t>(s.size());
    std::u16string out;
    out.reserve(s.size());
    int32_t i = 0;
    while (i < len) {
        // ED A0..BF 80..BF is a surrogate's three-byte form, which strict UTF-8 refuses.
        if (b[i] == 0xED && i + 2 < len && (b[i + 1] & 0xE0) == 0xA0 && (b[i + 2] & 0xC0) == 0x80) {
            // ED A0 80 gives 0xD000 | 0x800 | 0 = D800, and ED B0 80 gives DC00.
            out.push_back(
                static_cast<char16_t>(0xD000 | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F)));
            i += 3;
            continue;
        }
        UChar32 c;
        U8_NEXT(b, i, len, c);
        if (c < 0) {
            out.push_back(u'\uFFFD');
        } else if (c > 0xFFFF) {
            // 0xD7C0 is 0xD800 less 0x10000 >> 10, which saves a subtraction: U+1F600 gives D7C0 +
            // 7D = D83D, then DE00.
            out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string utf16_to_wtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // Only a true pair is joined into one four-byte form. A lone surrogate falls through to
        // the three-byte branch below, where D800 becomes ED A0 80, the form wtf8_to_utf16 reads
        // back.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string_view trim_ascii_space(std::string_view text) {
    constexpr std::string_view k_space = " \t\n\v\f\r";
    const size_t b = text.find_first_not_of(k_space);
    if (b == std::string_view::npos) {
        // Text that is empty or all white space ends here; substr would throw for a start of npos.
        return {};
    }
    // A view into the caller's characters, valid only as long as they are. For " a b " it starts
    // at 1 and is 3 long.
    return text.substr(b, text.find_last_not_of(k_space) - b + 1);
}

}  // namespace base
