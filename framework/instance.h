#pragma once
// Single-instance hand-over over a local socket. The channel is scoped to the user and the
// session: its name mixes the program id, the uid and the session, and it lives in a folder only
// the user can enter. The first process holds a lock for its lifetime; a later one sends its
// command line and working folder and ends.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace fw::instance {

struct HandOver {
    std::vector<std::string> argv;
    std::string cwd;
};

// The folder ($XDG_RUNTIME_DIR, else /tmp/vyre-<uid>), created mode 0700 and checked to be the
// user's own, not a link, and closed to others.
base::Result<std::string> channel_folder();
// "<folder>/<hash of id, uid, session>"; session is XDG_SESSION_ID, else VYRE_SIM_ROOT.
std::string channel_name(const std::string& id);

class Server {
  public:
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    const std::string& path() const { return path_; }
    struct Impl;

  private:
    friend struct ServerAccess;
    Server() = default;
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

struct Claim {
    // Set when this process is the first: it serves the channel until the server is destroyed.
    std::unique_ptr<Server> server;
    // Set when another process took the command line.
    bool handed_over = false;
};

// Takes the channel, or hands argv and cwd to the process that holds it. on_launch runs on the
// accepting thread for each later launch from the same user (peers of another uid are refused).
base::Result<Claim> claim(const std::string& id, const HandOver& mine,
                          std::function<void(HandOver)> on_launch);

// Encoding of one hand-over on the wire (one JSON text).
std::string encode(const HandOver& h);
base::Result<HandOver> decode(const std::string& text);

}  // namespace fw::instance
