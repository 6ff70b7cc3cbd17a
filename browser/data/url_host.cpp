/*
 * Extracts the host of a URL in one normal form, or gives an empty string if there is none or a
 * rule is broken. url_host cleans the text, reads the scheme, cuts out the authority and drops
 * user name and port; parse_host then handles the rest as IPv6, an opaque name, a domain or IPv4.
 * url_host_view first tries written_host, which copies nothing and must either agree with the full
 * parse or give up. No state is shared between calls.
 */
#include "browser/data/url_host.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace browser::data {
namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Changes ASCII letters alone and does not depend on the locale, so bytes of UTF-8 sequences pass
// unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int hex_value(char c) {
    if (is_digit(c)) {
        return c - '0';
    }
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Expects the scheme in lower case. For these schemes a backslash counts as a slash and the host
// is treated as a domain; other schemes keep an opaque host.
bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A "%" without two hex digits after it stays as it is: "%41" becomes "A", but "%4" and
        // "%zz" are kept. For domains the kept "%" is refused later.
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
            hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// These would end or split the host if the result were put back into a URL. "%" is not in the
// list, so an opaque host may keep its escapes.
bool forbidden_host_char(unsigned char c) {
    switch (c) {
        case 0:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// Stricter set for domains, checked after decoding: a "%" still present then was not a valid
// escape.
bool forbidden_domain_char(unsigned char c) {
    return forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// One IPv4 part: decimal, octal with a leading 0, hexadecimal after 0x.
std::optional<uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && lower(part[1]) == 'x') {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    if (part.empty()) {
        // What is left of "0x" is empty and counts as zero.
        return 0;
    }
    uint64_t v = 0;
    for (char c : part) {
        const int d = hex_value(c);
        // hex_value serves all three bases, so the digit is checked against the radix: "08" is
        // octal and fails at 8.
        if (d < 0 || d >= radix) {
            return std::nullopt;
        }
        v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
        // Stops long digit strings from overflowing uint64_t and wrapping round to a small,
        // valid-looking number.
        if (v > 0xFFFFFFFFull * 256) {
            v = 0xFFFFFFFFull * 256;  // held past every limit, still refused below
        }
    }
    return v;
}

// Empty pieces are kept: "a..b" gives three parts. There is at least one part even for empty text,
// so callers may use back().
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? s.npos : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// Whether the last label (a trailing empty one dropped) is a number, which makes it IPv4.
bool ends_in_number(std::string_view host) {
    // One final dot is allowed, so "1.2.3.4." still counts as IPv4.
    if (host.ends_with('.')) {
        host.remove_suffix(1);
        if (host.empty()) {
            return false;
        }
    }
    const size_t dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) {
        return false;
    }
    // Digits alone are enough, even if they are no valid number: "a.09" is sent to parse_ipv4 and
    // refused there instead of passing as a name.
    if (std::all_of(last.begin(), last.end(), is_digit)) {
        return true;
    }
    return last.size() >= 2 && last[0] == '0' && lower(last[1]) == 'x' &&
           ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<uint64_t> numbers;
    for (std::string_view p : parts) {
        auto n = ipv4_number(p);
        if (!n) {
            return std::nullopt;
        }
        numbers.push_back(*n);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    const size_t rest = 5 - numbers.size();
    if (numbers.back() >= (uint64_t{1} << (8 * rest))) {
        return std::nullopt;
    }
    uint64_t ipv4 = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        // The first part goes to the top byte, the second to the next; the last is already in
        // place at the bottom.
        ipv4 += numbers[i] << (8 * (3 - i));
    }
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((ipv4 >> shift) & 0xFF);
        if (shift) {
            out += '.';
        }
    }
    return out;
}

// Takes the text without brackets and fills eight 16-bit pieces from the left. compress remembers
// the piece where "::" stood, so that the pieces after it can be moved to the end.
std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view in) {
    std::array<uint16_t, 8> address{};
    size_t piece = 0;
    std::optional<size_t> compress;
    size_t p = 0;
    // Reads past the end give a zero character, which matches no digit, colon or dot, so the
    // checks below need no bounds tests.
    auto c = [&](size_t i) -> char { return i < in.size() ? in[i] : '\0'; };
    // A leading colon is valid just as part of "::".
    if (c(p) == ':') {
        if (c(p + 1) != ':') {
            return std::nullopt;
        }
        p += 2;
        // "::" itself takes up one piece, which stays zero; it therefore stands for at least one
        // zero piece.
        compress = ++piece;
    }
    while (p < in.size()) {
        if (piece == 8) {
            return std::nullopt;
        }
        // A colon here is the second of a pair, since the first was consumed after the previous
        // piece. A second "::" would be ambiguous and is refused.
        if (c(p) == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++p;
            compress = ++piece;
            continue;
        }
        uint32_t value = 0;
        size_t length = 0;
        while (length < 4 && hex_value(c(p)) >= 0) {
            value = value * 16 + static_cast<uint32_t>(hex_value(c(p)));
            ++p;
            ++length;
        }
        if (c(p) == '.') {
            // The IPv4 tail fills two pieces, so at most six may come before it.
            if (length == 0 || piece > 6) {
                return std::nullopt;
            }
            // The digits were read as hexadecimal; go back and read them again as decimal.
            p -= length;
            size_t numbers_seen = 0;
            while (p < in.size()) {
                std::optional<uint32_t> v4;
                if (numbers_seen > 0) {
                    if (c(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (!is_digit(c(p))) {
                    return std::nullopt;
                }
                while (is_digit(c(p))) {
                    const uint32_t n = static_cast<uint32_t>(c(p) - '0');
                    if (!v4) {
                        v4 = n;
                    } else if (*v4 == 0) {
                        return std::nullopt;
                    } else {
                        v4 = *v4 * 10 + n;
                    }
                    if (*v4 > 255) {
                        return std::nullopt;
                    }
                    ++p;
                }
                // Two decimal numbers share one piece: 192 and 168 give 192 * 256 + 168 = 0xC0A8.
                // The piece moves on after the second and the fourth.
                address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *v4);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            // The tail ends the address; the inner loop has used up the input.
            break;
        }
        if (c(p) == ':') {
            ++p;
            // A single colon at the end has no piece after it, so "1:" is refused.
            if (p >= in.size()) {
                return std::nullopt;
            }
        } else if (p < in.size()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces behind "::" to the end, last one first. "1::2" is stored as 1, 0, 2
        // with compress 2 and piece 3: one swap of places 2 and 7 gives 1, 0, 0, 0, 0, 0, 0, 2.
        size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& a) {
    // The first longest run of two or more zero pieces is written as "::".
    int best = -1;
    // Starting at 1 keeps a single zero piece from being shortened, and the strict comparison
    // below keeps the first of two equally long runs.
    int best_len = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && a[static_cast<size_t>(j)] == 0) {
            ++j;
        }
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        // Continues after the run just measured, or one piece on if there was none.
        i = j == i ? i + 1 : j;
    }
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && a[static_cast<size_t>(i)] == 0) {
            continue;
        }
        ignore0 = false;
        if (i == best) {
            // The piece before has already written its colon, so one more makes "::"; at the start
            // both are needed.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        const uint16_t v = a[static_cast<size_t>(i)];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int d = (v >> shift) & 0xF;
            // Leading zeros are dropped, but the last digit is written even when the piece is 0.
            if (d || started || shift == 0) {
                out += k_hex[d];
                started = true;
            }
        }
        if (i != 7) {
            out += ':';
        }
    }
    return out + "]";
}

// An empty result means refused. special chooses between the domain rules, with decoding and IPv4,
// and an opaque host; brackets mean IPv6 in both cases.
std::string parse_host(std::string_view input, bool special) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']')) {
            return "";
        }
        auto a = parse_ipv6(input.substr(1, input.size() - 2));
        return a ? serialize_ipv6(*a) : "";
    }
    if (!special) {
        // An opaque host: kept as written, ASCII letters lower-cased.
        std::string out;
        for (char c : input) {
            if (forbidden_host_char(static_cast<unsigned char>(c))) {
                return "";
            }
            out += lower(c);
        }
        return out;
    }
    std::string decoded_text;
    std::string_view decoded = input;
    // Decoding happens after the URL has been split, so "a%2Fb" cannot move the end of the host:
    // it becomes "a/b" here and is refused below.
    if (input.find('%') != std::string_view::npos) {
        decoded_text = percent_decode(input);
        decoded = decoded_text;
    }
    std::string ascii;
    // Pure ASCII needs no mapping beyond lower case, which spares most hosts the library call.
    const bool plain = std::all_of(decoded.begin(), decoded.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (plain) {
        ascii.assign(decoded);
        for (char& c : ascii) {
            c = lower(c);
        }
        // Punycode labels still go through the checks of the mapping.
        if (ascii.find("xn--") != std::string::npos) {
            char* out = nullptr;
            // Just the verdict is used: the lower-cased text is kept as the host, and out is freed
            // on both paths.
            if (idn2_to_ascii_8z(ascii.c_str(), &out, IDN2_NONTRANSITIONAL) != IDN2_OK) {
                idn2_free(out);
                return "";
            }
            idn2_free(out);
        }
    } else {
        char* out = nullptr;
        const std::string text(decoded);
        // NFC_INPUT lets the library normalise the text first, so composed and decomposed
        // spellings give the same host.
        if (idn2_to_ascii_8z(text.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) !=
            IDN2_OK) {
            idn2_free(out);
            return "";
        }
        ascii = out;
        idn2_free(out);
        for (char& c : ascii) {
            c = lower(c);
        }
    }
    if (ascii.empty()) {
        return "";
    }
    // Checked on the final text, so characters that came from escapes or from the mapping are
    // covered too.
    for (char c : ascii) {
        if (forbidden_domain_char(static_cast<unsigned char>(c))) {
            return "";
        }
    }
    // A host that ends in a number must be a valid IPv4 address; "1.2.3.4.5" gives an empty string
    // and is not kept as a name.
    if (ends_in_number(ascii)) {
        return parse_ipv4(ascii).value_or("");
    }
    return ascii;
}

// Upper case is left out on purpose of the view: a host with capitals would need a changed copy,
// so it goes to the full parse.
bool plain_host_char(char c) {
    return (c >= 'a' && c <= 'z') || is_digit(c) || c == '.' || c == '-' || c == '_';
}

// The host of an http(s) or ws(s) address when the address already writes it as url_host would:
// lower-case ASCII letters, digits, '.', '-' and '_', no user name, a valid port or none, no
// punycode label to check and no number as its last label. Anything else (tabs, spaces and
// controls included) is left to the full parse.
std::optional<std::string_view> written_host(std::string_view url) {
    size_t i = 0;
    // The scheme must be in lower case here too; "HTTP:" is left to url_host.
    for (std::string_view scheme : {"https:", "http:", "wss:", "ws:"}) {
        if (url.starts_with(scheme)) {
            i = scheme.size();
            break;
        }
    }
    if (i == 0) {
        return std::nullopt;
    }
    // Any number of slashes or backslashes is skipped, none included, as url_host does for these
    // schemes.
    while (i < url.size() && (url[i] == '/' || url[i] == '\\')) {
        ++i;
    }
    const size_t start = i;
    while (i < url.size() && plain_host_char(url[i])) {
        ++i;
    }
    const std::string_view host = url.substr(start, i - start);
    if (i < url.size() && url[i] == ':') {
        uint32_t port = 0;
        // An empty port is accepted. The check inside the loop stops a long number before it can
        // overflow.
        for (++i; i < url.size() && is_digit(url[i]); ++i) {
            port = port * 10 + static_cast<uint32_t>(url[i] - '0');
            if (port > 65535) {
                return std::nullopt;
            }
        }
    }
    if (i < url.size() && url[i] != '/' && url[i] != '\\' && url[i] != '?' && url[i] != '#') {
        return std::nullopt;
    }
    if (host.empty() || host.find("xn--") != std::string_view::npos || ends_in_number(host)) {
        return std::nullopt;
    }
    return host;
}

}  // namespace

// The result points into url or into storage, so both must outlive it, and storage must not be
// changed while it is in use. storage is left untouched when the quick scan succeeds.
std::string_view url_host_view(std::string_view url, std::string& storage) {
    if (auto host = written_host(url)) {
        return *host;
    }
    storage = url_host(url);
    return storage;
}

std::string url_host(std::string_view url) {
    // Leading and trailing C0 controls and spaces go, and tabs and newlines anywhere.
    while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) {
        url.remove_prefix(1);
    }
    while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) {
        url.remove_suffix(1);
    }
    // Tabs and newlines anywhere are dropped; most addresses have none and are read in place.
    std::string cleaned;
    // Views into s stay valid to the end because cleaned is not changed after the loop.
    std::string_view s = url;
    if (url.find_first_of("\t\n\r") != std::string_view::npos) {
        for (char c : url) {
            if (c != '\t' && c != '\n' && c != '\r') {
                cleaned += c;
            }
        }
        s = cleaned;
    }
    if (s.empty() || !is_alpha(s[0])) {
        return "";
    }
    // The first character must be a letter, checked above; digits, "+", "-" and "." may follow.
    // Text without a colon after that is no absolute URL.
    size_t i = 1;
    while (i < s.size() &&
           (is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) {
        ++i;
    }
    if (i >= s.size() || s[i] != ':') {
        return "";
    }
    std::string scheme;
    for (size_t k = 0; k < i; ++k) {
        scheme += lower(s[k]);
    }
    std::string_view rest = s.substr(i + 1);
    const bool special = is_special(scheme);
    // A backslash separates just for special schemes; elsewhere it stays in the host and is
    // refused there.
    auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    if (scheme == "file") {
        if (rest.size() < 2 || !is_slash(rest[0]) || !is_slash(rest[1])) {
            return "";
        }
        rest.remove_prefix(2);
    } else if (special) {
        while (!rest.empty() && is_slash(rest.front())) {
            rest.remove_prefix(1);
        }
    } else {
        // Without "//" there is no authority, as in "mailto:a@b", so there is no host either.
        if (!rest.starts_with("//")) {
            return "";
        }
        rest.remove_prefix(2);
    }
    size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') {
        ++end;
    }
    std::string_view authority = rest.substr(0, end);
    // The last "@" counts, since a user name may hold others: "a@b@c" has the host "c". This comes
    // before the port search because a password follows a colon too.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    // The port: after the last ":" outside brackets, digits only, at most 65535.
    std::string_view host = authority;
    size_t colon = std::string_view::npos;
    bool in_brackets = false;
    // The colons inside an IPv6 address are not port marks. The scan stops at the first colon
    // outside brackets, so "a:1:2" gives the port text "1:2" and is refused.
    for (size_t k = 0; k < authority.size(); ++k) {
        if (authority[k] == '[') {
            in_brackets = true;
        } else if (authority[k] == ']') {
            in_brackets = false;
        } else if (authority[k] == ':' && !in_brackets) {
            colon = k;
            break;
        }
    }
    if (colon != std::string_view::npos) {
        std::string_view port = authority.substr(colon + 1);
        uint32_t value = 0;
        for (char c : port) {
            if (!is_digit(c)) {
                return "";
            }
            value = value * 10 + static_cast<uint32_t>(c - '0');
            // Checked after each digit, so value stays far below the limit of uint32_t however
            // long the port is.
            if (value > 65535) {
                return "";
            }
        }
        host = authority.substr(0, colon);
    }
    // Both spellings mean the local machine, which is reported as no host.
    if (scheme == "file" && (host.empty() || host == "localhost")) {
        return "";
    }
    if (host.empty()) {
        return "";
    }
    return parse_host(host, special);
}

}  // namespace browser::data
