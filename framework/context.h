#pragma once
// The generated application context: everything the framework needs to know about a program
// before its first window opens. Built once per process, read-only afterwards.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace fw {

// How the framework reaches a program's embedded page files.
class AssetSource {
  public:
    virtual ~AssetSource() = default;
    virtual void setup() {}
    // The file's uncompressed bytes; nullopt when absent or when it does not decompress.
    virtual std::optional<std::string> get(std::string_view key) const = 0;
    // Every row in table order, with its stored (compressed) bytes.
    virtual void iterate(
        const std::function<void(std::string_view key, std::string_view stored)>& fn) const = 0;
    // The hash sources ("'sha256-...'") the page's policy gets in its script-src.
    virtual std::vector<std::string> script_hashes(std::string_view page_key) const = 0;
};

struct Icon {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct Identity {
    std::string product_name;
    std::string version;  // "major.minor.patch"
    std::string identifier;
    std::string description;
    std::string package_name;
};

// Which built-in framework functions pages may call, by window label. Functions are named
// "area:function" (e.g. "window:close", "event:listen", "dialog:open").
struct PermissionTable {
    std::vector<std::string> window_patterns;  // '*' matches any run of characters
    // Matched against the calling page view's own label, before the window patterns are tried on
    // the label of the window that holds it.
    std::vector<std::string> view_patterns;
    std::vector<std::string> allowed;
    // True when a local page in a window with that label may call fn.
    bool allows(std::string_view fn, std::string_view label, bool local_page) const;
    // The same for a page view that may carry a label of its own inside its window.
    bool allows_view(std::string_view fn, std::string_view view, std::string_view window,
                     bool local_page) const;
    // Indexes `allowed` so that a granted function is found in one probe, without allocating.
    // A list changed afterwards decides as before: a probe only answers for a name it finds in
    // `allowed` itself, and a name it misses is still looked for in the list.
    void index_allowed();

  private:
    bool grants(std::string_view fn) const;
    // Open addressing by name: each slot holds a position in `allowed` plus one, 0 when empty.
    std::vector<uint32_t> slots_;
};

// A program's local-file scope: its own patterns, then every picture anywhere on disk, which any
// page of ours may show.
std::vector<std::string> file_scope_with_pictures(std::vector<std::string> own);

struct AppContext {
    Identity identity;
    // Pages are served at <scheme>://localhost/ from the asset source.
    std::string scheme;
    // The configured page security policy; the framework adds script-src with the page's hashes
    // when it serves an .html file.
    std::string csp;
    // Local files the asset protocol may serve: "$LOCALDATA/<dir>/**", "**/*.ext".
    std::vector<std::string> file_scope;
    std::shared_ptr<const AssetSource> assets;
    std::optional<Icon> default_icon;
    PermissionTable permissions;
    // Injects the framework's script interface into the program's own pages as the global object
    // `vyre` before any of their scripts runs, for pages that carry no bridge of their own.
    bool global_script = false;
    // Switches of the pages' script engine for this program alone ("--a --b=1"); a program it
    // starts does not inherit them.
    std::string script_flags;
};

// Shared logic of every backend.

// "*" wildcard match of a whole text, case-sensitive.
bool wildcard_match(std::string_view pattern, std::string_view text);
// The policy text with "script-src 'self' <hashes>" added when hashes are given.
std::string policy_with_hashes(std::string_view csp, const std::vector<std::string>& hashes);
// The page bridge as one classic script that defines the global object `vyre`: its command call,
// event functions and current window.
std::string_view global_script();
// The script a page gets at its creation when the context asks for it: the global object, for
// pages of the program's own origin only.
std::string global_script_for(std::string_view own_origin);
// Resolves a request path of the program's own origin to the key that answers it:
// "/x" then "/x.html", "/x/index.html", then "/index.html".
std::string resolve_asset_key(const AssetSource& assets, std::string_view request_path);

// Builds a program's generated context on its own thread with an 8 MiB stack and waits for it.
// A thread that cannot be made is an error; a build that throws writes one line to standard
// error, "<failure>: <what>", and ends the process with exit code 101 before any window exists.
base::Result<AppContext> build_context_on_big_stack(const std::function<AppContext()>& build,
                                                    std::string_view failure);

}  // namespace fw
