/*
 * Turns request paths into page bytes or real file paths for a web view. For the program's own
 * pages, serve_app_request picks an asset, derives the content type from its key and writes the
 * policy into .html documents. For local files, FileScope::resolve decodes the path, follows
 * links, checks the real result against the scope, and only then looks at what kind of file it is.
 * The scope joins patterns fixed at construction with files and folders that allow() adds later
 * under a mutex.
 */
#include "framework/serve.h"

#include "base/codec_bytes.h"
#include "base/utf.h"
#include "win/files.h"

#include <sys/vfs.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace fw {

namespace fs = std::filesystem;

namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Changes ASCII letters only and keeps the length, so an offset found in the result is valid in
// the original text; inject_policy_meta relies on that.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
}

std::string html_attribute(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Position just after the opening tag `<name ...>` (ASCII case ignored), or npos.
size_t after_open_tag(const std::string& lower_html, std::string_view name) {
    // Both arguments must already be lower case. The character after the name is checked because
    // "<head" also begins "<header>": there the next character is 'e', and the search goes on
    // behind it.
    const std::string open = "<" + std::string(name);
    size_t at = 0;
    while ((at = lower_html.find(open, at)) != std::string::npos) {
        const size_t next = at + open.size();
        if (next < lower_html.size() &&
            (lower_html[next] == '>' || lower_html[next] == ' ' || lower_html[next] == '\t' ||
             lower_html[next] == '\n' || lower_html[next] == '\r')) {
            const size_t close = lower_html.find('>', next);
            return close == std::string::npos ? std::string::npos : close + 1;
        }
        at = next;
    }
    return std::string::npos;
}

// Empty pieces are dropped, so "/a//b/" gives {"a", "b"} and a leading slash leaves no trace;
// patterns and paths are both split this way before they are compared.
std::vector<std::string> split_segments(std::string_view path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            out.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

// Names compare as the platform's file system compares them: on a case-sensitive one a sibling
// that differs only in case is another folder, outside the scope.
bool segment_match(std::string_view pattern, std::string_view name) {
    static const bool ignore_case = win::file_names_ignore_case();
    if (ignore_case) {
        return wildcard_match(lower(pattern), lower(name));
    }
    return wildcard_match(pattern, name);
}

// Segment-wise glob: "**" takes any run of segments, none included.
bool glob_match(const std::vector<std::string>& pat, size_t pi,
                const std::vector<std::string>& path, size_t ti) {
    while (pi < pat.size()) {
        if (pat[pi] == "**") {
            for (size_t skip = ti; skip <= path.size(); ++skip) {
                if (glob_match(pat, pi + 1, path, skip)) {
                    return true;
                }
            }
            return false;
        }
        if (ti >= path.size() || !segment_match(pat[pi], path[ti])) {
            return false;
        }
        ++pi;
        ++ti;
    }
    return ti == path.size();
}

bool on_network_file_system(const fs::path& p) {
    struct statfs info {};
    if (statfs(p.c_str(), &info) != 0) {
        return false;
    }
    // NFS, SMB, SMB2, CIFS, AFS, Ceph, 9p, FUSE-over-network cannot be told apart from local FUSE;
    // the kernel's magic numbers of the real network file systems are enough here.
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFE534D42UL:  // SMB2
        case 0xFF534D42UL:  // CIFS
        case 0x5346414FUL:  // AFS
        case 0x00C36400UL:  // Ceph
        case 0x01021997UL:  // 9p
            return true;
        default:
            return false;
    }
}

// Kernel views and devices rather than files: the process, system and device tables.
bool on_pseudo_file_system(const fs::path& p) {
    struct statfs info {};
    if (statfs(p.c_str(), &info) != 0) {
        // A file whose file system cannot be queried counts as pseudo, so resolve() refuses it;
        // on_network_file_system answers false in that case and leaves the refusal to this check.
        return true;
    }
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x9FA0UL:      // proc
        case 0x62656572UL:  // sysfs
        case 0x1CD1UL:      // devpts
        case 0x64626720UL:  // debugfs
        case 0x73636673UL:  // securityfs
        case 0x27E0EBUL:    // cgroup
        case 0x63677270UL:  // cgroup2
            return true;
        default:
            return false;
    }
}

// Windows opens a device for these names in any folder and with any extension ("NUL.txt").
bool is_device_name(std::string_view segment) {
    // Only the part before the first dot counts, with trailing spaces cut: "NUL .tar.gz" becomes
    // "nul", while "console" stays an ordinary name.
    std::string base = base::to_lower(segment.substr(0, segment.find('.')));
    while (!base.empty() && (base.back() == ' ')) {
        base.pop_back();
    }
    if (base == "con" || base == "prn" || base == "aux" || base == "nul" || base == "conin$" ||
        base == "conout$") {
        return true;
    }
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
           base[3] >= '0' && base[3] <= '9';
}

fs::path canonical_or_self(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : c;
}

}  // namespace

std::string content_type_for(std::string_view path) {
    const size_t slash = path.rfind('/');
    // The dot is sought in the last segment only, so "/v1.2/readme" has no extension; of several
    // dots the last counts, as in "app.min.js".
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return "application/octet-stream";
    }
    const std::string ext = lower(name.substr(dot + 1));
    static const std::pair<const char*, const char*> k_types[] = {
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"txt", "text/plain; charset=utf-8"},
        {"svg", "image/svg+xml"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"bmp", "image/bmp"},
        {"ico", "image/x-icon"},
        {"avif", "image/avif"},
        {"mp4", "video/mp4"},
        {"m4v", "video/mp4"},
        {"webm", "video/webm"},
        {"mov", "video/quicktime"},
        {"mkv", "video/x-matroska"},
        {"mp3", "audio/mpeg"},
        {"ogg", "audio/ogg"},
        {"wav", "audio/wav"},
        {"wasm", "application/wasm"},
    };
    for (const auto& [e, type] : k_types) {
        if (ext == e) {
            return type;
        }
    }
    return "application/octet-stream";
}

std::string inject_policy_meta(std::string_view html, std::string_view policy) {
    const std::string meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + html_attribute(policy) + "\">";
    std::string doc(html);
    const std::string low = lower(doc);
    // A policy in a meta element governs only what comes after it, so it has to go in before the
    // head's first script or style.
    size_t at = after_open_tag(low, "head");
    if (at == std::string::npos) {
        // No head element: the parser makes one for a meta before any other content, so right
        // after <html> (or the doctype) still counts as the head.
        at = after_open_tag(low, "html");
        if (at == std::string::npos) {
            const size_t doctype = low.find("<!doctype");
            // A doctype with no '>' gives npos, and npos + 1 wraps to 0, so the policy then goes
            // to the very start of the text.
            at = doctype == std::string::npos ? 0 : low.find('>', doctype) + 1;
        }
    }
    doc.insert(at, meta);
    return doc;
}

std::optional<ServedFile> serve_app_request(const AppContext& ctx, std::string_view request_path) {
    if (!ctx.assets) {
        return std::nullopt;
    }
    // What follows works on the key that answered rather than on the request path: after a
    // fallback, type and script hashes must be those of the page really sent.
    const std::string key = resolve_asset_key(*ctx.assets, request_path);
    std::optional<std::string> bytes = ctx.assets->get(key);
    if (!bytes) {
        return std::nullopt;
    }
    ServedFile out{key, content_type_for(key), std::move(*bytes)};
    if (key.size() >= 5 && key.compare(key.size() - 5, 5, ".html") == 0) {
        const std::string policy = policy_with_hashes(ctx.csp, ctx.assets->script_hashes(key));
        if (!policy.empty()) {
            out.bytes = inject_policy_meta(out.bytes, policy);
        }
    }
    return out;
}

std::optional<std::string> percent_decode(std::string_view text) {
    auto hex = base::hex_digit;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A missing digit near the end counts as -1, so "%4" and "%" are refused instead of read
        // past the end. "%2F" gives 2 * 16 + 15 = 47, a slash. The result is not decoded again:
        // "%252F" becomes "%2F".
        const int hi = i + 1 < text.size() ? hex(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hex(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

FileScope::FileScope(const std::vector<std::string>& patterns) {
    const char* local = std::getenv("LOCALAPPDATA");
    for (const std::string& p : patterns) {
        std::string text = p;
        // 10 is the length of "$LOCALDATA". Other patterns are kept as written, so one that goes
        // through a link will not match the real paths that resolve() compares.
        if (text.rfind("$LOCALDATA", 0) == 0) {
            if (!local || !*local) {
                continue;  // no data folder known: the pattern can match nothing
            }
            // The data folder itself may sit behind a link; requests are compared by real path.
            text = canonical_or_self(local).string() + text.substr(10);
        }
        patterns_.push_back(split_segments(text));
    }
}

// Stores the real path, since allows() compares with resolved ones. A path that does not exist, or
// cannot be examined, is not a directory and is kept as a single file.
void FileScope::allow(const fs::path& path) {
    std::error_code ec;
    const fs::path real = canonical_or_self(path);
    std::lock_guard g(lock_);
    if (fs::is_directory(real, ec)) {
        folders_.push_back(real);
    } else {
        files_.push_back(real);
    }
}

bool FileScope::allows(const fs::path& resolved) const {
    const std::vector<std::string> segs = split_segments(resolved.string());
    std::lock_guard g(lock_);
    for (const auto& p : patterns_) {
        if (glob_match(p, 0, segs, 0)) {
            return true;
        }
    }
    if (std::find(files_.begin(), files_.end(), resolved) != files_.end()) {
        return true;
    }
    // Only the direct parent is compared: with /m allowed, /m/a.mov passes here and /m/sub/a.mov
    // does not.
    return std::find(folders_.begin(), folders_.end(), resolved.parent_path()) != folders_.end();
}

std::optional<fs::path> FileScope::resolve(std::string_view request_path, FileRefusal* why) const {
    auto refuse = [&](FileRefusal r) -> std::optional<fs::path> {
        if (why) {
            *why = r;
        }
        return std::nullopt;
    };
    std::string_view encoded = request_path;
    // One slash separates the origin from the encoded path. "/%2Fhome%2Fu" decodes to "/home/u"; a
    // plain "/home/u" loses its slash here and is refused below as not absolute.
    if (!encoded.empty() && encoded.front() == '/') {
        encoded.remove_prefix(1);
    }
    std::optional<std::string> decoded = percent_decode(encoded);
    // A NUL would cut the path short at the C interface, so the file opened would differ from the
    // one checked. The test for empty also makes text.front() below valid.
    if (!decoded || decoded->empty() || decoded->find('\0') != std::string::npos) {
        return refuse(FileRefusal::Denied);
    }
    const std::string& text = *decoded;
    // Network paths in either spelling, and anything not absolute.
    if (text.rfind("//", 0) == 0 || text.rfind("\\\\", 0) == 0 || text.front() != '/') {
        return refuse(FileRefusal::Denied);
    }
    // Runs on decoded text, so "%2e%2e" is caught too. ".." is refused even where it would stay
    // inside the scope.
    for (const std::string& seg : split_segments(text)) {
        if (seg == ".." || is_device_name(seg)) {
            return refuse(FileRefusal::Denied);
        }
    }
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(fs::path(text), ec);
    if (ec) {
        return refuse(FileRefusal::Denied);
    }
    // Scope comes before existence: outside it the answer is Denied whether or not the file
    // exists, and NotFound is given only for paths inside.
    if (!allows(real)) {
        return refuse(FileRefusal::Denied);
    }
    if (!fs::is_regular_file(real, ec)) {
        return refuse(FileRefusal::NotFound);
    }
    if (on_network_file_system(real) || on_pseudo_file_system(real)) {
        return refuse(FileRefusal::Denied);
    }
    return real;
}

}  // namespace fw
