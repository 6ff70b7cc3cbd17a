#pragma once
// Controls of the stand-in's process table, file versions and Windows programs (tasklist,
// taskkill, PowerShell, whoami, shutdown), for tests and for the stand-in programs of ours that
// play Windows installers.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace win::sim {

// One row of the process table as tasklist sees it.
struct ProcessRow {
    uint32_t pid = 0;
    std::string image;  // file name alone, "vyreshell.exe"
    std::string user;   // "DOMAIN\user"
    uint32_t session = 0;
    uint64_t mem_kb = 0;
};

// Every running process: real ones of this user in the console session, real ones of other
// users as "NT AUTHORITY\SYSTEM" in session 0, emulated ones as their description says.
std::vector<ProcessRow> process_table();
// The session the programs of this user run in (1 unless set).
void set_console_session(uint32_t session);
// Gives an emulated process another owner and session ("VYRE-PC\other", 2).
void set_process_owner(uint32_t pid, const std::string& user, uint32_t session);
// Facts of an emulated process: its working set, whether it runs as administrator (then
// TerminateProcess refuses it) and whether ProcessIdToSessionId fails for it.
void set_process_memory(uint32_t pid, uint64_t bytes);
void set_process_elevated(uint32_t pid, bool elevated);
void set_process_session_query_fails(uint32_t pid, bool fails);

// The product version in a program file's version resource. The fact belongs to the file as it
// is now: a file replaced by one of another size loses it.
void set_file_product_version(const std::filesystem::path& path, const std::string& version);
void clear_file_product_version(const std::filesystem::path& path);
std::optional<std::string> file_product_version(const std::filesystem::path& path);

// The file behind a Windows or native path as this machine holds it: our own programs' files
// carry no ".exe" here.
std::filesystem::path real_file(const std::filesystem::path& path);

// What tasklist, taskkill and PowerShell answer for these arguments, run in this process.
struct ProgramAnswer {
    uint32_t exit_code = 0;
    std::string out;
    std::string err;
};
ProgramAnswer run_tasklist(const std::vector<std::string>& args);
ProgramAnswer run_taskkill(const std::vector<std::string>& args);
// PowerShell; elevated when it was started through an accepted runas prompt.
ProgramAnswer run_powershell(const std::vector<std::string>& args, bool elevated = false);
// whoami alone, or with /user in the table, list or CSV form (/fo), with /nh without headers.
ProgramAnswer run_whoami(const std::vector<std::string>& args);
// shutdown with one of /s, /r, /l, /h, /p and the modifiers /t, /f, /c; an accepted request is
// recorded (shutdown_requests) and the machine stays up.
ProgramAnswer run_shutdown(const std::vector<std::string>& args);
// reg export KEY FILE [/y]: the key and everything below it as a .reg file; reg add KEY /v NAME
// (or /ve) /t REG_SZ|REG_EXPAND_SZ|REG_DWORD /d DATA /f and reg delete KEY /v NAME (or /ve) /f.
ProgramAnswer run_reg(const std::vector<std::string>& args);

// The user's security identifier, as whoami tells it.
std::string user_sid();

}  // namespace win::sim
