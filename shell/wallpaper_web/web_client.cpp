/*
 * Makes the GET requests of the photo and video features and turns their failures into texts fit
 * to show. A caller first gets a client, a plain value holding the settings of its requests, and
 * passes it to each call. A download goes through the same request function as any other GET, so
 * header checks and the removal of addresses from errors happen in one place. No state is shared
 * between calls.
 */
#include "shell/wallpaper_web/web_client.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "base/file.h"

namespace shell::wallpaper {

namespace {

struct Phrase {
    long status;
    std::string_view text;
};

// Searched from the top, so the ascending order only helps the reader. A status missing here, such
// as 306, gets the fallback text.
constexpr Phrase k_phrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// Refuses control characters except the tab, which keeps a line break from starting another
// header. The loop variable is unsigned so that bytes from 0x80 up pass; as negative chars they
// would count as below 0x20.
bool valid_header_value(std::string_view v) {
    for (unsigned char c : v)
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    return true;
}

}  // namespace

base::Result<WebClient> photo_http_client() {
    WebClient client{std::string(k_photo_user_agent), k_photo_timeout_ms, {}};
    // An empty variable counts as unset.
    if (const char* ca = std::getenv("VYRE_CA_FILE"); ca && *ca) {
        // Opened only to find out now whether it can be read; the contents aren't looked at, and
        // just the path is kept.
        std::ifstream in(ca, std::ios::binary);
        if (!in)
            return base::err("The web client couldn't be set up: the trusted authorities in " +
                             std::string(ca) + " can't be read.");
        client.ca_file = ca;
    }
    return client;
}

std::string status_text(long status) {
    for (const Phrase& p : k_phrases)
        if (p.status == status)
            return std::to_string(status) + " " + std::string(p.text);
    return std::to_string(status) + " <unknown status code>";
}

base::Result<base::http::Reply> web_get(const WebClient& client, const std::string& url,
                                        const Headers& headers) {
    // Names go through the same check as values and mustn't be empty. The error gives the header's
    // name but not its value, which may be a key.
    for (const auto& [name, value] : headers)
        if (!valid_header_value(name) || !valid_header_value(value) || name.empty())
            return base::err("The request couldn't be built: the header " + name +
                             " has a value that can't be sent.");
    base::http::Request r;
    r.url = url;
    r.user_agent = client.user_agent;
    r.headers = headers;
    r.total_timeout_ms = client.timeout_ms;
    r.ca_file = client.ca_file;
    auto reply = base::http::fetch(r);
    if (!reply)
        return base::err(base::http::without_addresses(reply.error()));
    return reply;
}

base::Status download_to_file(const WebClient& client, const std::string& url,
                              const std::filesystem::path& dest) {
    auto reply = web_get(client, url);
    if (!reply)
        return base::err(reply.error());
    if (!reply->ok())
        return base::err("HTTP " + status_text(reply->status));
    // The error code keeps this from throwing, and its value is ignored: a bare file name has no
    // parent to create, and a folder that really is missing shows up as the failure of the write
    // below.
    std::error_code ec;
    std::filesystem::create_directories(dest.parent_path(), ec);
    return base::write_file_atomic(dest, reply->body);
}

}  // namespace shell::wallpaper
