#include "win/sim/ps_run.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "win/sim/launch.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win::sim::detail {
namespace {

using base::Json;

std::string pwsh_program() {
    if (const char* p = std::getenv("VYRE_PWSH"); p && *p) {
        return p;
    }
    return VYRE_PWSH_DEFAULT;
}

// One PowerShell process and its end of the exchange: requests and the module's answers go in,
// the module's calls and the run's answer come out, one line each.
class Host {
  public:
    Host() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            throw std::runtime_error("cannot make the PowerShell host's channel");
        }
        fd_ = fds[0];
        const std::string program = pwsh_program();
        const std::string dir = VYRE_PS_HOST_DIR;
        // The host gets the channel as its standard input and output and no other descriptor of
        // ours, as every program the stand-in starts; PowerShell looks for updates and sends
        // telemetry unless told not to.
        LaunchExtras extras{fds[1],
                            {"POWERSHELL_TELEMETRY_OPTOUT=1", "POWERSHELL_UPDATECHECK=Off"}};
        Launched started = launch_program(
            program,
            {"-NoProfile", "-NonInteractive", "-NoLogo", "-File", dir + "/host.ps1", "-ModulePath",
             dir + "/StandIn.psm1", "-TypesPath", dir + "/StandIn.cs"},
            {}, false, extras);
        ::close(fds[1]);
        if (!started) {
            ::close(fd_);
            throw std::runtime_error("cannot start PowerShell (" + program +
                                     "): run ./vyre setup to install it");
        }
        pid_ = started.pid;
    }
    ~Host() {
        ::close(fd_);  // the host ends when its requests end
        if (pid_ > 0) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    Host(const Host&) = delete;

    // An idle host that has ended, or whose channel has closed or holds what no request asked
    // for, cannot serve a run.
    bool usable() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != 0) {
            pid_ = -1;
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                throw std::runtime_error("the PowerShell host has ended");
            }
            done += static_cast<size_t>(n);
        }
    }
    std::string receive() {
        for (;;) {
            if (auto nl = pending_.find('\n'); nl != std::string::npos) {
                std::string line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return line;
            }
            char buf[65536];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                throw std::runtime_error("the PowerShell host has ended");
            }
            pending_.append(buf, static_cast<size_t>(n));
        }
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string pending_;
};

// The hosts of this process: an idle one serves a run, a new one starts when all are busy.
struct Pool {
    std::mutex lock;
    std::vector<std::unique_ptr<Host>> idle;
};
Pool& pool() {
    static Pool p;
    return p;
}

std::unique_ptr<Host> take_host() {
    for (;;) {
        std::unique_ptr<Host> h;
        {
            std::lock_guard g(pool().lock);
            if (pool().idle.empty()) {
                break;
            }
            h = std::move(pool().idle.back());
            pool().idle.pop_back();
        }
        if (h->usable()) {
            return h;
        }
    }
    return std::make_unique<Host>();
}

void give_back(std::unique_ptr<Host> host) {
    std::lock_guard g(pool().lock);
    pool().idle.push_back(std::move(host));
}

// The environment a Windows program finds: the stand-in's folders in Windows form and Windows'
// own variables.
Json environment() {
    Json env = Json::object();
    for (const char* name : {"USERPROFILE", "LOCALAPPDATA", "APPDATA", "TEMP", "TMP"}) {
        if (const char* v = std::getenv(name)) {
            env[name] = windows_path(v);
        }
    }
    for (const char* name : {"USERNAME", "USERDOMAIN", "COMPUTERNAME"}) {
        if (const char* v = std::getenv(name)) {
            env[name] = v;
        }
    }
    env["SystemDrive"] = "C:";
    env["SystemRoot"] = "C:\\Windows";
    env["windir"] = "C:\\Windows";
    env["ProgramData"] = "C:\\ProgramData";
    env["ProgramFiles"] = "C:\\Program Files";
    env["ProgramFiles(x86)"] = "C:\\Program Files (x86)";
    env["PUBLIC"] = "C:\\Users\\Public";
    return env;
}

ProgramAnswer exchange(Host& host, const PwshRun& run, const ModuleCalls& calls) {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    host.send(base::dump_compact(Json{{"script", run.script},
                                      {"display", run.display},
                                      {"name", file_name_of(run.display)},
                                      {"args", run.args},
                                      {"elevated", run.elevated},
                                      {"cwd", ec ? std::string() : windows_path(cwd)},
                                      {"env", environment()},
                                      {"drives", Json{{"C", root().string()}, {"Z", "/"}}}}));
    for (;;) {
        auto message = base::parse_json(host.receive());
        if (!message || !message->is_object()) {
            throw std::runtime_error("the PowerShell host answered what is not JSON");
        }
        if (message->value("done", false)) {
            return {static_cast<uint32_t>(message->value("exit", int64_t{1})),
                    message->value("out", ""), message->value("err", "")};
        }
        Json answer;
        try {
            answer = Json{{"value", calls(message->value("call", ""),
                                          message->value("args", Json::object()))}};
        } catch (const std::exception& e) {
            answer = Json{{"error", e.what()}};
        }
        host.send(base::dump_compact(answer));
    }
}

}  // namespace

ProgramAnswer run_in_pwsh(const PwshRun& run, const ModuleCalls& calls) {
    std::unique_ptr<Host> host;
    try {
        host = take_host();
        ProgramAnswer answer = exchange(*host, run, calls);
        give_back(std::move(host));
        return answer;
    } catch (const std::exception& e) {
        // A host that failed half-way is not reused.
        return {1, "", std::string(e.what()) + "\r\n"};
    }
}

}  // namespace win::sim::detail
