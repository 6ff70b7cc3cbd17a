#pragma once
// The web client of the photo and video features: one configuration per operation (user agent,
// one time-out for each request), GET requests whose error texts never carry the address (a
// provider's key may sit in its query), and whole downloads into one file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http.h"
#include "base/result.h"

namespace shell::wallpaper {

struct WebClient {
    std::string user_agent;
    int64_t timeout_ms = 0;         // bounds each request as a whole
    std::filesystem::path ca_file;  // empty: the client's own choice of trusted authorities
};

inline constexpr std::string_view k_photo_user_agent = "Vyreshell/0.1 (+desktop wallpaper browser)";
inline constexpr int64_t k_photo_timeout_ms = 20'000;

// The photo client, made afresh for each operation. It cannot be built when the authorities it
// was told to trust ($VYRE_CA_FILE) cannot be read; that answers the reason.
base::Result<WebClient> photo_http_client();

using Headers = std::vector<std::pair<std::string, std::string>>;

// A GET through client; any status is a reply. Header values that could not be sent as they
// stand (a line break) fail before anything is sent.
base::Result<base::http::Reply> web_get(const WebClient& client, const std::string& url,
                                        const Headers& headers = {});

// Fetches url into dest: the whole body in memory, then written through a temporary file beside
// dest, so dest only ever holds a complete answer. A status outside 200-299 answers
// "HTTP <status> <reason>" and writes nothing.
base::Status download_to_file(const WebClient& client, const std::string& url,
                              const std::filesystem::path& dest);

// "404 Not Found"; "<unknown status code>" stands for the reason of a status without one.
std::string status_text(long status);

}  // namespace shell::wallpaper
