#pragma once
// The service's requests and answers, apart from its command line, so that a test can serve them
// on a port of its own.
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "store.h"

namespace service {

// The setup program the update feed offers, with what the feed says of it.
struct SetupFile {
    std::filesystem::path path;
    std::string sha256;
    uint64_t size = 0;
};
base::Result<SetupFile> read_setup_file(const std::filesystem::path& path);

// The version of the build the service comes with: the one its feed names unless told otherwise.
std::string build_version();

struct Service {
    Store& store;
    std::filesystem::path data;
    std::string key;
    std::string version;
    std::optional<SetupFile> setup;
    // Where the server answers, known once it is bound.
    std::string base_url;
    std::function<void(const std::string&)> log;
};

void add_routes(httplib::Server& server, Service& service);

}  // namespace service
