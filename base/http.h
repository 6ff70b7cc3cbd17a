#pragma once
// The one HTTP client of all three programs. Every call makes its own connection with its own user
// agent and time-outs. TLS is always verified; plain http is allowed only to this machine
// (127.0.0.0/8, ::1, localhost), on every hop of a redirect. A reply with any status is a reply:
// the caller reads the status and the body of a failed one; an error is a request that got no
// whole reply (no connection, TLS, time-out, a cut body, cancel, a refused address).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace base::http {

struct Progress {
    uint64_t received = 0;          // body bytes so far
    std::optional<uint64_t> total;  // from the reply's length, when it gives one
};

struct Reply;

struct Request {
    std::string method = "GET";
    std::string url;
    std::string user_agent;
    // Sent as they stand; the client adds only the user agent (and the length of a body).
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;

    // Time-outs in milliseconds; 0 leaves that bound off. They run on the real clock.
    int64_t connect_timeout_ms = 0;  // until the connection (and TLS) is up
    int64_t headers_timeout_ms = 0;  // from the start until the final reply's headers
    int64_t body_timeout_ms = 0;     // reading the final reply's body, from its first byte
    int64_t total_timeout_ms = 0;    // the whole call, redirects included

    int max_redirects = 5;
    // A body held in memory that would grow past this fails the call.
    uint64_t max_body_bytes = 64ull << 20;
    // Trusts the certificates of this file instead of the system's. Left empty, the file that
    // $VYRE_CA_FILE names is trusted when that is set: the one way to point every client of a
    // program at a test's or a private service's own authority.
    std::filesystem::path ca_file;

    // Called once with the final reply's status and headers before its first body byte; an
    // error stops the call, which then fails with its text. A reply without a body never calls it.
    std::function<base::Status(const Reply&)> on_headers;
    // Called on the calling thread after every piece of a successful reply's body.
    std::function<void(const Progress&)> on_progress;
    // When set, a successful final reply's body goes here piece by piece, before its progress,
    // instead of into memory or a file; an error stops the call, which then fails with its text.
    std::function<base::Status(std::string_view piece)> on_data;
    // Set from any thread to stop the call; it then fails with "The request was cancelled.".
    const std::atomic<bool>* cancel = nullptr;
};

struct Reply {
    long status = 0;
    // Of the final reply; names in lower case, in the order they came.
    std::vector<std::pair<std::string, std::string>> headers;
    // The body; for fetch_to_file only that of a failed reply (status 400 and above).
    std::string body;
    std::string url;  // the final address, after redirects

    bool ok() const { return status >= 200 && status < 300; }
    std::optional<std::string> header(std::string_view name) const;
};

// Sends the request and keeps the whole body in memory.
base::Result<Reply> fetch(const Request& request);

// Streams a successful body into the file at path (created or replaced). A failed reply's body
// stays in memory instead and no file is left; so does any error.
base::Result<Reply> fetch_to_file(const Request& request, const std::filesystem::path& path);

// Whether the client may send a request to url: https anywhere, http only to this machine.
bool address_allowed(std::string_view url);

// text with every web address in it replaced by "the address", for error texts that a user sees
// and that must not carry a request's query (a place, a key).
std::string without_addresses(std::string_view text);

}  // namespace base::http
