// The update feed's records and the version order: no network, no files, so that the fuzzer can
// take them alone.
#include <algorithm>
#include <limits>

#include "base/utf.h"
#include "shell/account/updater.h"

namespace shell::account {

// The pointer argument only selects the overload by type; its value isn't used. The table is built
// on first use and then shared, which C++ makes thread-safe for a local static.
const base::codec::Table& codec_table(const Manifest*) {
    namespace c = base::codec;
    static const c::Table t = c::table<Manifest>(
        "Manifest", +[] { return Manifest{}; },
        {c::field<&Manifest::version>("version"), c::field<&Manifest::date>("date"),
         c::field<&Manifest::title>("title"), c::field<&Manifest::url>("url"),
         c::field<&Manifest::sha256>("sha256"), c::field<&Manifest::size>("size")},
        {.objects_only = true});
    return t;
}

const base::codec::Table& codec_table(const UpdateInfo*) {
    namespace c = base::codec;
    static const c::Table t = c::table<UpdateInfo>(
        "UpdateInfo", +[] { return UpdateInfo{}; },
        {c::field<&UpdateInfo::current>("current"), c::field<&UpdateInfo::latest>("latest"),
         c::field<&UpdateInfo::newer>("newer"), c::field<&UpdateInfo::title>("title"),
         c::field<&UpdateInfo::date>("date"), c::field<&UpdateInfo::size>("size"),
         c::field<&UpdateInfo::ready>("ready"), c::field<&UpdateInfo::dropped>("dropped")},
        {.objects_only = true});
    return t;
}

base::Result<Manifest> read_manifest(std::string_view text) {
    return base::codec::read_text<Manifest>(text);
}

std::string manifest_to_json(const Manifest& manifest) {
    return base::codec::write_text(manifest, base::codec::Layout::Compact);
}

std::string update_info_json(const UpdateInfo& info) {
    return base::codec::write_text(info, base::codec::Layout::Compact);
}

// Returns at least one part, and anything that isn't a plain number counts as 0. " v1.2-beta.3"
// loses its space and "v", splits into "1", "2-beta" and "3", and gives {1, 0, 3}; empty text
// gives {0}.
std::vector<uint64_t> parse_version(std::string_view text) {
    text = base::trim_ascii_space(text);
    while (!text.empty() && text.front() == 'v') {
        text.remove_prefix(1);
    }
    std::vector<uint64_t> parts;
    for (;;) {
        const size_t dot = text.find('.');
        std::string_view part = base::trim_ascii_space(text.substr(0, dot));
        // One leading plus is accepted, so "+5" reads as 5, while a lone "+" is left empty and
        // counts as 0.
        if (!part.empty() && part.front() == '+') {
            part.remove_prefix(1);
        }
        uint64_t value = 0;
        bool ok = !part.empty();
        for (char ch : part) {
            if (ch < '0' || ch > '9') {
                ok = false;
                break;
            }
            const uint64_t digit = static_cast<uint64_t>(ch - '0');
            // Tests before multiplying, because unsigned overflow would wrap silently. With value
            // 1844674407370955161 a digit 5 still fits and gives the 64-bit maximum, while a digit
            // 6 makes the part 0.
            if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
                ok = false;
                break;
            }
            value = value * 10 + digit;
        }
        parts.push_back(ok ? value : 0);
        // The last part has no dot after it. A trailing dot leaves an empty rest for one more
        // round, so "1." gives {1, 0}.
        if (dot == text.npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    return parts;
}

// Compares part by part as numbers, so 1.10 is newer than 1.9. Missing parts count as 0, which
// makes 1.2 and 1.2.0 equal, and equal versions are not newer in either direction.
bool version_is_newer(std::string_view a, std::string_view b) {
    const auto x = parse_version(a);
    const auto y = parse_version(b);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const uint64_t p = i < x.size() ? x[i] : 0;
        const uint64_t q = i < y.size() ? y[i] : 0;
        if (p != q) {
            return p > q;
        }
    }
    return false;
}

}  // namespace shell::account
