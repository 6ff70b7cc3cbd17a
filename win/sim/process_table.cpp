#include <sys/stat.h>
#include <unistd.h>

#include "base/json.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// The process table as tasklist sees it: the real processes of this machine (never the rest of
// the computer it runs on) and the emulated ones of the machine description, and the controls that
// set the emulated ones' facts.
namespace win::sim {
using base::Json;
using namespace detail;

std::vector<ProcessRow> process_table() {
    std::vector<ProcessRow> rows;
    const auto me = machine_user();
    const auto session = console_session();
    const uid_t my_uid = ::getuid();
    for (uint32_t pid : machine_pids()) {
        auto proc = read_proc_stat(pid);
        if (!proc || proc->state == 'Z' || proc->state == 'X') {
            continue;
        }
        struct stat st {};
        if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) {
            continue;
        }
        std::string image = proc->comm;
        if (auto exe = real_exe(pid)) {
            image = exe->filename().string();
        }
        if (detail::is_web_view_helper(image)) {
            image = detail::k_web_view_image;
        }
        // Every program file on Windows carries its ".exe"; ours and the others alike.
        if (!image.ends_with(".exe")) {
            image += ".exe";
        }
        ProcessRow row;
        row.pid = pid;
        row.image = image;
        bool mine = st.st_uid == my_uid;
        row.user = mine ? me : "NT AUTHORITY\\SYSTEM";
        row.session = mine ? session : 0;
        row.mem_kb = resident_kb(pid);
        rows.push_back(std::move(row));
    }
    const auto state = state_snapshot(k_machine_file);
    for (const auto& p : array_of(*state, "processes")) {
        if (!p.value("running", false)) {
            continue;
        }
        ProcessRow row;
        row.pid = p.value("pid", uint32_t{0});
        row.image = file_name_of(p.value("image", ""));
        row.user = p.value("user", me);
        row.session = p.value("session", session);
        row.mem_kb = p.value("mem_kb", uint64_t{8192});
        rows.push_back(std::move(row));
    }
    return rows;
}

void set_console_session(uint32_t session) {
    update_state(k_machine_file, [&](Json& s) {
        s["console_session"] = session;
        return true;
    });
}

namespace {
// Sets facts of an emulated process in one write.
void set_process_facts(uint32_t pid, const Json& facts) {
    update_state(k_machine_file, [&](Json& s) {
        for (auto& p : s["processes"]) {
            if (p.value("pid", uint32_t{0}) == pid) {
                p.update(facts);
                return true;
            }
        }
        return false;
    });
}
}  // namespace

void set_process_memory(uint32_t pid, uint64_t bytes) {
    // The process table counts whole KiB, as tasklist does.
    set_process_facts(pid, Json{{"mem_kb", bytes / 1024}});
}

void set_process_elevated(uint32_t pid, bool elevated) {
    set_process_facts(pid, Json{{"elevated", elevated}});
}

void set_process_session_query_fails(uint32_t pid, bool fails) {
    set_process_facts(pid, Json{{"session_query_fails", fails}});
}

void set_process_owner(uint32_t pid, const std::string& user, uint32_t session) {
    set_process_facts(pid, Json{{"user", user}, {"session", session}});
}

}  // namespace win::sim
