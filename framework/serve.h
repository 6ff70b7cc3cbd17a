#pragma once
// Serving the program's pages from memory and local files through the asset protocol. Shared by
// every backend so the rules (fallbacks, policy, scope) are the same everywhere.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.h"

namespace fw {

struct ServedFile {
    std::string key;  // the asset key that answered ("/index.html"); the file path for local files
    std::string content_type;
    std::string bytes;
};

// Content type by the extension of a key or path ("application/octet-stream" when unknown).
std::string content_type_for(std::string_view path);
// Writes the policy as the first element of the document's head.
std::string inject_policy_meta(std::string_view html, std::string_view policy);
// Answers a request path of the program's own origin: the fallbacks of resolve_asset_key, and for
// .html the policy with the page's script hashes. nullopt when not even the entry page exists.
std::optional<ServedFile> serve_app_request(const AppContext& ctx, std::string_view request_path);

// Decodes %XX escapes; nullopt on a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

enum class FileRefusal { Denied, NotFound };

// The local files pages may load. Patterns: "$LOCALDATA" (env LOCALAPPDATA) at the start, "**"
// any run of folders, "*" any run of characters within one name. Matching ignores ASCII case, as
// the file system of the target platform does. Thread-safe.
class FileScope {
  public:
    explicit FileScope(const std::vector<std::string>& patterns);
    // One file, or a folder with what lies directly inside it.
    void allow(const std::filesystem::path& path);
    // Whether the (already resolved) path is inside the scope.
    bool allows(const std::filesystem::path& resolved) const;
    // Resolves an asset-protocol request path ("/<url-encoded absolute path>") to the real file:
    // refuses "..", network paths, and anything whose real path (links followed) is outside.
    std::optional<std::filesystem::path> resolve(std::string_view request_path,
                                                 FileRefusal* why) const;

  private:
    mutable std::mutex lock_;
    std::vector<std::vector<std::string>> patterns_;  // split into path segments
    std::vector<std::filesystem::path> files_;
    std::vector<std::filesystem::path> folders_;
};

}  // namespace fw
