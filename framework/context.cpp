/*
 * Decides whether a page may call a framework function, picks the asset that answers a request
 * path, adds script hashes to a page policy, and runs the building of a program's context on a
 * separate thread. A permission check first looks the function up, through the slots index_allowed
 * filled or else in the list itself, and then matches the labels against the wildcard patterns.
 * The index only speeds this up: without it the answers are the same. Checks write nothing, while
 * index_allowed rewrites the slots, so it has to be done before other threads start checking.
 */
#include "framework/context.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/json.h"
#include "base/threads.h"
#include "framework/serve.h"

namespace fw {

namespace {

// Lives in the stack frame of build_context_on_big_stack and is shared with the new thread by
// pointer. The thread writes ctx and ok, and the caller reads them only after the join, so no lock
// is needed.
struct ContextJob {
    const std::function<AppContext()>* build;
    std::string failure;
    AppContext ctx;
    bool ok = false;
};

// Both handlers are needed because an exception that left a thread's start function would
// terminate the process before the caller could choose the exit code. ok is set only after the
// context is stored, so a throw at any point leaves it false.
void* context_thread(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    base::begin_thread();
    try {
        job->ctx = (*job->build)();
        job->ok = true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", job->failure.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s\n", job->failure.c_str());
    }
    return nullptr;
}

// Returns a view into the caller's text, empty when the text is blank. Only spaces, tabs and
// newlines are cut.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view text) {
    // Greedy scan with one backtrack point: the last '*' seen absorbs one more character each
    // time the literal part after it fails. Linear in practice, no recursion.
    size_t p = 0, t = 0;
    size_t star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        // The '*' test comes before the literal one, so a '*' in the pattern stays a wildcard even
        // where the text holds a '*' too.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // With "a*c" and "abcbc", the "c" first matches at position 2, but the pattern ends
            // with text left over. The scan returns here, lets '*' take one more character, and
            // succeeds with the last "c".
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so whatever remains of the pattern must match nothing, which only stars
    // can do.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool PermissionTable::allows(std::string_view fn, std::string_view label, bool local_page) const {
    return allows_view(fn, label, label, local_page);
}

namespace {

// Mixes the first and the last eight bytes with the length: function names share long prefixes
// ("window:") and differ at their ends, and reading no more keeps a probe shorter than a map's.
uint64_t name_hash(std::string_view s) {
    // Names under eight bytes go into head alone and tail stays 0. Longer names with equal ends
    // and equal length collide, which is harmless because grants compares the whole name.
    uint64_t head = 0;
    uint64_t tail = 0;
    if (s.size() >= 8) {
        std::memcpy(&head, s.data(), 8);
        std::memcpy(&tail, s.data() + s.size() - 8, 8);
    } else if (!s.empty()) {
        std::memcpy(&head, s.data(), s.size());
    }
    return (head * 0x9E3779B97F4A7C15ull) ^ ((tail ^ s.size()) * 0xC2B2AE3D27D4EB4Full);
}

// The top bits of the product, which depend on every bit of both halves; slots is a power of two.
size_t slot_of(uint64_t hash, size_t slots) {
    // With 8 slots the shift is 61, leaving the top three bits, 0 to 7. A single slot would shift
    // by 64, which is undefined; index_allowed starts at 8.
    return static_cast<size_t>(hash >> (64 - std::countr_zero(slots)));
}

}  // namespace

void PermissionTable::index_allowed() {
    size_t size = 8;
    // Keeps the slots at most a quarter full: 3 names need 12, so the size becomes 16. The empty
    // slots left over are what ends the probing loops here and in grants.
    while (size < 4 * allowed.size()) {
        size *= 2;
    }
    slots_.assign(size, 0);
    for (size_t i = 0; i < allowed.size(); ++i) {
        size_t at = slot_of(name_hash(allowed[i]), size);
        while (slots_[at] != 0) {
            at = (at + 1) & (size - 1);
        }
        slots_[at] = static_cast<uint32_t>(i + 1);
    }
}

bool PermissionTable::grants(std::string_view fn) const {
    if (!slots_.empty()) {
        const size_t size = slots_.size();
        for (size_t at = slot_of(name_hash(fn), size); slots_[at] != 0;
             at = (at + 1) & (size - 1)) {
            const size_t i = slots_[at] - 1;
            // The bounds test covers a list that was shortened after indexing, when a slot may
            // point past its end.
            if (i < allowed.size() && allowed[i] == fn) {
                return true;
            }
        }
    }
    // Tables are written sorted, so a granted function is found by halving; a miss is checked by
    // a full scan, as a list filled out of order must not make a granted function look refused.
    const auto at =
        std::lower_bound(allowed.begin(), allowed.end(), fn,
                         [](const std::string& a, std::string_view b) { return a < b; });
    return (at != allowed.end() && *at == fn) ||
           std::find(allowed.begin(), allowed.end(), fn) != allowed.end();
}

bool PermissionTable::allows_view(std::string_view fn, std::string_view view,
                                  std::string_view window, bool local_page) const {
    if (!local_page || !grants(fn)) {
        return false;
    }
    // One matching pattern of either kind is enough. With both pattern lists empty, every call is
    // refused.
    return std::any_of(view_patterns.begin(), view_patterns.end(),
                       [&](const std::string& p) { return wildcard_match(p, view); }) ||
           std::any_of(window_patterns.begin(), window_patterns.end(),
                       [&](const std::string& p) { return wildcard_match(p, window); });
}

std::vector<std::string> file_scope_with_pictures(std::vector<std::string> own) {
    for (const char* picture :
         {"**/*.gif", "**/*.jpg", "**/*.jpeg", "**/*.png", "**/*.webp", "**/*.bmp"}) {
        own.emplace_back(picture);
    }
    return own;
}

std::string policy_with_hashes(std::string_view csp, const std::vector<std::string>& hashes) {
    std::vector<std::string> directives;
    bool has_script_src = false;
    size_t start = 0;
    // An end at the text's length sets start one past it, which stops the loop. An empty policy
    // takes one pass and adds no directive.
    while (start <= csp.size()) {
        size_t end = csp.find(';', start);
        if (end == std::string_view::npos) {
            end = csp.size();
        }
        std::string_view d = trim(csp.substr(start, end - start));
        if (!d.empty()) {
            std::string text(d);
            std::string_view name = d.substr(0, d.find(' '));
            if (name == "script-src" && !hashes.empty()) {
                has_script_src = true;
                for (const auto& h : hashes) {
                    // A hash the directive already lists is not added a second time.
                    if (text.find(h) == std::string::npos) {
                        text += ' ';
                        text += h;
                    }
                }
            }
            directives.push_back(std::move(text));
        }
        start = end + 1;
    }
    if (!hashes.empty() && !has_script_src) {
        std::string text = "script-src 'self'";
        for (const auto& h : hashes) {
            text += ' ';
            text += h;
        }
        directives.push_back(std::move(text));
    }
    std::string out;
    for (const auto& d : directives) {
        if (!out.empty()) {
            out += "; ";
        }
        out += d;
    }
    return out;
}

std::string global_script_for(std::string_view own_origin) {
    // The origin is written as a JSON string, so its quotes are escaped inside the script. The
    // condition governs only the statement right after it, so global_script() has to stay a single
    // statement.
    return "if (location.origin === " + base::dump_compact(base::Json(std::string(own_origin))) +
           ") " + std::string(global_script());
}

std::string resolve_asset_key(const AssetSource& assets, std::string_view request_path) {
    std::string path(request_path);
    // "/docs/" becomes "docs" and tries "/docs", "/docs.html" and "/docs/index.html", while "/"
    // becomes "index.html". The slash is cut before decoding, so an encoded one at the end is
    // kept.
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    path = percent_decode(path).value_or(path);
    if (!path.empty() && path.front() == '/') {
        path.erase(0, 1);
    }
    if (path.empty()) {
        path = "index.html";
    }
    const std::string key = "/" + path;
    for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
        if (assets.get(candidate)) {
            return candidate;
        }
    }
    // Returned without asking the assets, so the caller can still find nothing under this key.
    return "/index.html";
}

base::Result<AppContext> build_context_on_big_stack(const std::function<AppContext()>& build,
                                                    std::string_view failure) {
    ContextJob job{&build, std::string(failure), {}, false};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, context_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        return base::err(std::string("unable to create thread with 8MiB stack: ") +
                         std::strerror(rc));
    }
    // The join must come before any return past this point, since the thread uses job and build
    // from this call's frames.
    pthread_join(thread, nullptr);
    if (!job.ok) {
        std::exit(101);
    }
    return std::move(job.ctx);
}

}  // namespace fw
