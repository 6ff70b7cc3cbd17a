#pragma once
// Facts of the stand-in machine that only Windows' own tools tell and the security scan reads:
// scheduled tasks, the running state of services (their configuration is in the registry under
// SYSTEM\CurrentControlSet\Services), files' Authenticode signatures, Defender's exclusions and
// the WinHTTP proxy. The hosts file, start-up folders and browser profiles are real files.
#include <optional>
#include <string>
#include <vector>

namespace win::sim {

struct TaskAction {
    std::string execute;    // the program; empty for a handler (COM) action
    std::string arguments;  // its arguments as one text
};
struct ScheduledTask {
    std::string name;
    std::string path = "\\";  // the task folder, "\Microsoft\Windows\..." or "\"
    bool enabled = true;
    bool hidden = false;
    std::vector<TaskAction> actions;
};
void set_scheduled_tasks(const std::vector<ScheduledTask>& tasks);
std::vector<ScheduledTask> scheduled_tasks();

// "Running", "Stopped" and the rest of the service controller's names ("Stopped" until set).
void set_service_state(const std::string& name, const std::string& state);
std::string service_state(const std::string& name);

// A file's Authenticode signature, by its Windows path (any case): the status name ("Valid",
// "NotSigned", "HashMismatch", ...) and the signer certificate's subject ("" for none). A file
// without a fact is "NotSigned".
struct Signature {
    std::string status = "NotSigned";
    std::string subject;
};
void set_file_signature(const std::string& windows_path, const std::optional<Signature>& sig);
Signature file_signature(const std::string& windows_path);

// Defender's exclusions as its preferences list them (the text Windows shows a user without
// rights, "N/A: Must be an administrator to view exclusions", is an entry like any other).
struct DefenderExclusions {
    std::vector<std::string> paths;
    std::vector<std::string> processes;
    std::vector<std::string> extensions;
};
void set_defender_exclusions(const DefenderExclusions& exclusions);
DefenderExclusions defender_exclusions();

// The machine's WinHTTP proxy server ("" for direct access, until set).
void set_winhttp_proxy(const std::string& server);
// What "netsh winhttp show proxy" prints for it.
std::string netsh_winhttp_show_proxy();

}  // namespace win::sim
