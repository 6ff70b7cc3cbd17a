// A local stand-in of the hosted account service, for running the shell on this machine: the
// same token, profile, picture, function and update-feed forms, users kept in SQLite, and no
// mail: every code it would send is written to its log instead.
//
//   account-service --data <folder> [--port N] [--key <client key>] [--version <v>]
//                   [--setup <setup program the update feed offers>]
//
// It prints "listening on http://127.0.0.1:<port>" once it accepts requests.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "service.h"
#include "store.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    fs::path data;
    int port = 0;
    std::string key = "vyre_clientkey_vyreshell_desktop_client_key_01";
    std::string version = service::build_version();
    fs::path setup;
};

std::mutex g_log_lock;
fs::path g_log;

void log_line(const std::string& line) {
    std::lock_guard g(g_log_lock);
    std::cout << line << std::endl;
    std::ofstream(g_log, std::ios::app) << line << "\n";
}

bool parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--data")
            o.data = value;
        else if (flag == "--port")
            o.port = std::atoi(value.c_str());
        else if (flag == "--key")
            o.key = value;
        else if (flag == "--version")
            o.version = value;
        else if (flag == "--setup")
            o.setup = value;
        else
            return false;
    }
    return !o.data.empty() && argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse_options(argc, argv, o)) {
        std::cerr << "usage: account-service --data <folder> [--port N] [--key K] [--version V] "
                     "[--setup FILE]\n";
        return 2;
    }
    std::error_code ec;
    fs::create_directories(o.data / "avatars", ec);
    g_log = o.data / "account-service.log";
    service::Store store((o.data / "users.sqlite").string());
    if (!store.ok()) {
        std::cerr << "cannot open " << (o.data / "users.sqlite") << "\n";
        return 1;
    }
    service::Service s{store, o.data, o.key, o.version, std::nullopt, "", log_line};
    if (!o.setup.empty()) {
        auto setup = service::read_setup_file(o.setup);
        if (!setup) {
            std::cerr << setup.error() << "\n";
            return 1;
        }
        s.setup = std::move(*setup);
    }

    httplib::Server server;
    service::add_routes(server, s);
    const int port = o.port ? (server.bind_to_port("127.0.0.1", o.port) ? o.port : -1)
                            : server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::cerr << "cannot listen on 127.0.0.1:" << o.port << "\n";
        return 1;
    }
    s.base_url = "http://127.0.0.1:" + std::to_string(port);
    if (!s.setup)
        log_line("no --setup given: the update feed answers that it has nothing to offer");
    log_line("listening on " + s.base_url);
    return server.listen_after_bind() ? 0 : 1;
}
