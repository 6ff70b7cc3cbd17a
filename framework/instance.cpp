/*
 * Lets one process per program id, user and session own a local socket, and passes the command
 * line of later launches to it. claim tries a file lock: the winner binds the socket and serves it
 * on a thread of its own, while a loser connects, sends one JSON text, closes its sending side and
 * waits for "ok". The Server's destructor stops the thread, removes the socket file and gives up
 * the lock last. The two processes meet only if channel_folder and channel_name give both the same
 * path.
 */
#include "framework/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/codec_bytes.h"
#include "base/json.h"
#include "base/threads.h"

namespace fw::instance {

namespace {

constexpr size_t k_max_message = 1 << 20;
// Bounds each single wait for the socket, not the exchange as a whole.
constexpr int k_io_timeout_ms = 3000;
constexpr int k_connect_attempts = 50;  // the first process may still be binding its socket

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// An existing folder is accepted, then checked. lstat does not follow links, so a link in the
// folder's place fails the S_ISDIR test. Open modes are narrowed only after the owner is known:
// 0755 & 077 is 055, not zero, so chmod sets 0700.
base::Status own_private_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return base::err("Cannot create the folder " + path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return base::err("Cannot read the folder " + path + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return base::err("The folder " + path + " is not this user's own folder.");
    }
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        return base::err("Cannot close the folder " + path + " to other users.");
    }
    return {};
}

// Asks the kernel who is at the other end, so nothing the peer sends can influence the answer; if
// the query fails, the peer counts as a stranger.
bool peer_is_me(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        return false;
    }
    return cred.uid == ::getuid();
}

// True also when poll reports an error or a hang-up; the send or recv that follows then gives the
// actual result. A signal restarts the wait with the full timeout.
bool wait_fd(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (!wait_fd(fd, POLLOUT, k_io_timeout_ms)) {
            return false;
        }
        // send may take only part of the bytes, so done marks where the next round goes on.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads until the peer closes its side; nullopt on timeout or an oversized message.
std::optional<std::string> read_all(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        if (!wait_fd(fd, POLLIN, k_io_timeout_ms)) {
            return std::nullopt;
        }
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        // The message has no length field: the end of the stream is its end, so the sender has to
        // shut down its writing side.
        if (n == 0) {
            return out;
        }
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > k_max_message) {
            return std::nullopt;
        }
    }
}

// The caller must have checked that the path and its closing zero fit sun_path, as claim does; the
// copy here has no bound of its own.
sockaddr_un address_of(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

}  // namespace

struct Server::Impl {
    int listen_fd = -1;
    int lock_fd = -1;
    // A pipe whose only use is to end serve(): the destructor writes a byte to wake[1], and the
    // poll on wake[0] returns.
    int wake[2] = {-1, -1};
    std::thread thread;
    std::function<void(HandOver)> on_launch;

    void serve() {
        base::set_thread_name("vyre-instance");
        for (;;) {
            pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            // Looked at before the listener, so a stop request wins over a connection that is
            // waiting at the same moment.
            if (fds[1].revents) {
                return;
            }
            const int peer = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) {
                continue;
            }
            // The folder is closed to others already; the peer check keeps it so even if the
            // socket file were reached some other way.
            if (peer_is_me(peer)) {
                if (auto text = read_all(peer)) {
                    if (auto h = decode(*text); h.ok()) {
                        write_all(peer, "ok\n");
                        // Runs on this thread while the peer is still connected. The sender reads
                        // until the socket closes, which happens after on_launch returns, so the
                        // callback has to finish well within k_io_timeout_ms. Other launches wait
                        // in the listen queue meanwhile.
                        on_launch(std::move(h.value()));
                    }
                }
            }
            ::close(peer);
        }
    }
};

struct ServerAccess {
    static std::unique_ptr<Server> make(std::unique_ptr<Server::Impl> impl, std::string path) {
        // make_unique cannot reach the private constructor; this friend can.
        std::unique_ptr<Server> s(new Server());
        s->impl_ = std::move(impl);
        s->path_ = std::move(path);
        return s;
    }
};

Server::~Server() {
    if (!impl_) {
        return;
    }
    // Not joinable when claim failed before starting the thread; the rest of the cleanup still
    // applies.
    if (impl_->thread.joinable()) {
        const char byte = 1;
        (void)!::write(impl_->wake[1], &byte, 1);
        impl_->thread.join();
    }
    // Removed while the lock is still held, so a newcomer never unlinks a live socket.
    ::unlink(path_.c_str());
    // Descriptors that were never opened are still -1 and are skipped. lock_fd stands last, so the
    // listener is gone before the lock is free for another process.
    for (int fd : {impl_->listen_fd, impl_->wake[0], impl_->wake[1], impl_->lock_fd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

base::Result<std::string> channel_folder() {
    const std::string runtime = env("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        struct stat st {};
        // A runtime folder that is missing, owned by someone else or open to others is passed over
        // for /tmp. Once it qualifies, though, a failure with its subfolder is returned as an
        // error, with no second try in /tmp.
        if (::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) == 0) {
            const std::string folder = runtime + "/vyre";
            if (auto ok = own_private_folder(folder); !ok.ok()) {
                return base::err(ok.error());
            }
            return folder;
        }
    }
    const std::string folder = "/tmp/vyre-" + std::to_string(::getuid());
    if (auto ok = own_private_folder(folder); !ok.ok()) {
        return base::err(ok.error());
    }
    return folder;
}

// Gives a readable part of at most 32 characters, a dash and 24 hex digits: "My App" starts as
// "My_App-". Ids such as "a b" and "a_b" share the readable part, and the hash of the unaltered id
// keeps them apart. Without XDG_SESSION_ID the session is taken from VYRE_SIM_ROOT, or from a
// folder under HOME.
std::string channel_name(const std::string& id) {
    std::string session = env("XDG_SESSION_ID");
    if (session.empty()) {
        std::string root = env("VYRE_SIM_ROOT");
        if (root.empty()) {
            root = env("HOME") + "/.local/share/vyre-sim";
        }
        session = "sim:" + root;
    }
    const std::string seed = id + '\n' + std::to_string(::getuid()) + '\n' + session;
    std::string readable;
    for (char c : id) {
        if (readable.size() >= 32) {
            break;
        }
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
        readable += ok ? c : '_';
    }
    return readable + "-" + base::hex_lower(base::sha256(seed)).substr(0, 24);
}

std::string encode(const HandOver& h) {
    const base::Json j{{"argv", h.argv}, {"cwd", h.cwd}};
    // Arguments can hold bytes that are not valid UTF-8; the replace handler substitutes them,
    // where the default one would throw.
    return j.dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

base::Result<HandOver> decode(const std::string& text) {
    auto j = base::parse_json(text);
    // The object test has to come first, since value() throws on other kinds. A missing key yields
    // null, which fails the type test like a wrong value does.
    if (!j || !j->is_object() || !j->value("argv", base::Json()).is_array() ||
        !j->value("cwd", base::Json()).is_string()) {
        return base::err("The hand-over message is malformed.");
    }
    HandOver h;
    for (const auto& a : j->at("argv")) {
        if (!a.is_string()) {
            return base::err("The hand-over message is malformed.");
        }
        h.argv.push_back(a.get<std::string>());
    }
    h.cwd = j->at("cwd").get<std::string>();
    return h;
}

base::Result<Claim> claim(const std::string& id, const HandOver& mine,
                          std::function<void(HandOver)> on_launch) {
    auto folder = channel_folder();
    if (!folder.ok()) {
        return base::err(folder.error());
    }
    const std::string path = folder.value() + "/" + channel_name(id);
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        return base::err("The hand-over socket path is too long: " + path);
    }
    const std::string lock_path = path + ".lock";
    // O_CLOEXEC keeps the descriptor, and with it the lock, from passing to programs this process
    // starts.
    const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) {
        return base::err("Cannot open " + lock_path + ": " + std::strerror(errno));
    }
    // Whoever gets the lock is the first process. The kernel drops it when its holder ends, even
    // by a crash, so a leftover socket file proves nothing and can be unlinked before bind, which
    // would fail on an existing path.
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
        auto impl = std::make_unique<Server::Impl>();
        impl->lock_fd = lock_fd;
        impl->on_launch = std::move(on_launch);
        ::unlink(path.c_str());
        impl->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un addr = address_of(path);
        if (impl->listen_fd < 0 ||
            ::bind(impl->listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::chmod(path.c_str(), 0600) != 0 || ::listen(impl->listen_fd, 8) != 0 ||
            ::pipe2(impl->wake, O_CLOEXEC) != 0) {
            // Read at once, because later calls may overwrite errno.
            const std::string why = std::strerror(errno);
            // Built only for its destructor, which removes the socket file, closes what was opened
            // and releases the lock on return.
            auto server = ServerAccess::make(std::move(impl), path);
            return base::err("Cannot serve the hand-over socket " + path + ": " + why);
        }
        // Moving impl into the Server leaves the object at the same address, and the destructor
        // joins the thread before impl is freed, so raw stays valid for the whole of serve().
        Server::Impl* raw = impl.get();
        impl->thread = base::start_thread([raw] { raw->serve(); });
        Claim c;
        c.server = ServerAccess::make(std::move(impl), path);
        return c;
    }
    ::close(lock_fd);
    const std::string message = encode(mine);
    // 50 tries with 100 ms between them give the first process about five seconds to start
    // listening. Only a failed connect is tried again; a failure after connecting is returned at
    // once.
    for (int attempt = 0; attempt < k_connect_attempts; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return base::err(std::string("Cannot open a local socket: ") + std::strerror(errno));
        }
        const sockaddr_un addr = address_of(path);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
            bool delivered = false;
            // The peer is checked before the command line is sent. The shutdown marks the end of
            // the message; without it read_all on the other side would run into its timeout.
            if (peer_is_me(fd) && write_all(fd, message) && ::shutdown(fd, SHUT_WR) == 0) {
                auto ack = read_all(fd);
                delivered = ack && *ack == "ok\n";
            }
            ::close(fd);
            if (!delivered) {
                return base::err("The running instance did not take the command line.");
            }
            Claim c;
            c.handed_over = true;
            return c;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return base::err("Another instance holds the hand-over channel but does not answer.");
}

}  // namespace fw::instance
