#pragma once
// The Linux stand-in for Windows: its root folder, start-up and the controls tests use to set
// facts and look at effects. Everything it emulates is kept in files below the root, so the
// shell, its watchdog and the other programs see one machine.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "win/figures.h"
#include "win/input.h"
#include "win/monitors.h"
#include "win/power.h"
#include "win/registry.h"
#include "win/types.h"
#include "win/version.h"

namespace win::sim {

// $VYRE_SIM_ROOT, else ~/.local/share/vyre-sim.
std::filesystem::path default_root();
// The root of a program started without $VYRE_SIM_ROOT: ~/.local/share/vyre-sim.
std::filesystem::path unset_root();
// The root this process uses (set by init, default_root() before).
std::filesystem::path root();

// Called at the start of every program's main: creates the root and, on first use, seeds it from
// $VYRE_MACHINE (a path to a machine description) or the embedded default; then gives the
// process its environment (LOCALAPPDATA, APPDATA, USERPROFILE, TEMP, TMP, USERNAME, USERDOMAIN,
// and VYRE_SIM_ROOT for the programs it starts).
base::Status init();
// The same with an explicit root and, for a root seen for the first time, description.
base::Status init_at(const std::filesystem::path& root,
                     const std::optional<base::Json>& machine = std::nullopt);

// The embedded machine description: Windows 11 desktop (build 22631), one 1920x1080 monitor at
// 96 DPI with a 48-pixel taskbar, Explorer, installed apps, a few open windows and Windows' own
// cursor and sound schemes. Its desktop has the classic layers ("desktop_layout": "classic"): the
// icon view inside Program Manager until Program Manager is asked for the wallpaper layer;
// "newer" keeps a worker window inside Program Manager below the icon view from the start.
base::Json default_machine();

// Paths as Windows shows them: below the root on drive C:, everything else on Z:.
std::string windows_path(const std::filesystem::path& native);
// The native path of a Windows path text ("C:\Users\..." below the root, "Z:\..." from /).
std::optional<std::filesystem::path> native_path(const std::string& windows);

// A fresh root in a temporary folder ($TMPDIR or /tmp), initialised and made this process's
// root; when it goes out of scope the folder is removed and the root and environment are put back
// as they were. One per test.
class TestRoot {
  public:
    explicit TestRoot(const std::optional<base::Json>& machine = std::nullopt);
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::optional<std::filesystem::path> saved_root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// ---- Facts -------------------------------------------------------------------------------

void set_version(const WindowsVersionRaw& version);
// The package full name of our processes; none for an unpackaged install.
void set_package(const std::optional<std::string>& full_name);
void set_power_status(const PowerStatus& status);
void set_client_area_animation(bool on);
// The id boot_session_id answers; nullopt: the id cannot be read.
void set_boot_id(const std::optional<std::string>& id);
struct SimMonitor {
    MonitorInfo info;
    uint32_t dpi = 96;
    bool info_fails = false;  // GetMonitorInfoW fails for this monitor
};
// Replaces the machine's monitors; like a change of screens, it posts WM_DISPLAYCHANGE to every
// top-level window this process drew.
void set_monitors(const std::vector<SimMonitor>& monitors);

// An emulated Windows process (pids from 5000000 up, beyond Linux's range); answers its pid.
uint32_t start_process(const std::string& image_path, uint32_t parent_pid = 0,
                       bool access_denied = false);
// Ends an emulated process with an exit code.
void end_process(uint32_t pid, uint32_t exit_code);

struct WindowSpec {
    std::string class_name;
    std::string title;
    uint32_t pid = 0;
    bool visible = true;
    Rect rect;
    bool minimized = false;
    bool maximized = false;
    uint32_t thread = 0;   // the thread that made it (GetWindowThreadProcessId)
    int64_t style = 0;     // GWL_STYLE bits besides visible, minimised and maximised
    int64_t ex_style = 0;  // GWL_EXSTYLE bits besides topmost
    bool topmost = false;
};
// A new top-level window at the top of the z-order; answers its handle.
Hwnd add_window(const WindowSpec& spec);
// What another program or the user changes of a window: the thread it belongs to, its styles (as
// SetWindowLongPtrW writes them) and whether it stays on top.
void set_window_thread(Hwnd hwnd, uint32_t thread);
void set_window_style(Hwnd hwnd, int64_t style, int64_t ex_style);
void set_window_topmost(Hwnd hwnd, bool topmost);
void remove_window(Hwnd hwnd);
// Gives a window the foreground, as the user clicking it would.
void set_foreground(Hwnd hwnd);

// Makes the named call fail with a Win32 error code (or the call's own failure value: an
// HRESULT, a ShellExecute code), `times` times or, with -1, until cleared. Names are the Win32
// names: "OpenProcess", "RegGetValueW", "SHAppBarMessage", ... "CreateProcessW.breakaway"
// fails only starts that ask for CREATE_BREAKAWAY_FROM_JOB, "CreateProcessW:WHOAMI" starts of that
// program as it was named. COM calls go by interface and method ("IAudioEndpointVolume::GetMute",
// "IMMDevice::Activate"), object creation by its class ("CoCreateInstance(MMDeviceEnumerator)").
// Registry calls also fail for one value alone: "RegSetKeyValueW:CONTROL PANEL\CURSORS\ARROW"
// (the call, ":", the subkey, a backslash and the value name, upper case; an empty name is the
// default value), likewise "RegGetValueW:..." and "RegDeleteValueW:...".
void fail_call(const std::string& name, int64_t code, int times = -1);
void clear_failure(const std::string& name);
// Holds the named call (same names) at its start until released, as a slow system call would:
// a test sees what the caller shows meanwhile. A held call waits at most a minute.
void hold_call(const std::string& name);
void release_call(const std::string& name);

// The pointer's position (the primary monitor's centre until set).
void set_cursor_pos(const Point& position);
// What SHQueryUserNotificationState answers (k_quns_accepts_notifications until set).
void set_notification_state(uint32_t state);
// How many simultaneous touch contacts the system reports (0, no touch screen, until set).
void set_touch_points(int count);
// The keyboard layout of one thread, or with thread 0 of every thread without its own
// (0x04090409, en-US, until set).
void set_keyboard_layout(Hkl layout, uint32_t thread_id = 0);

// One physical monitor behind a display monitor; a silent one does not answer DDC/CI.
struct SimPhysicalMonitor {
    std::string description = "Generic PnP Monitor";
    uint32_t minimum = 0;
    uint32_t current = 80;
    uint32_t maximum = 100;
    bool silent = false;
    bool refuses_set = false;  // answers the read but not SetMonitorBrightness
};
// The physical monitors behind the display monitor at that place in the system's order. Until
// set, every display monitor has one that answers with 0, 80 and 100.
void set_physical_monitors(size_t monitor_index, const std::vector<SimPhysicalMonitor>& monitors);
// The physical monitors behind that display monitor as they are now (levels set included).
std::vector<SimPhysicalMonitor> physical_monitors(size_t monitor_index);

// The default playback device by its name ("Speakers"); none: there is no playback device.
void set_playback_device(const std::optional<std::string>& name);
void set_playback_mute(bool muted);

// The default playback device's master volume, 0 to 1 (0.5 until set).
void set_playback_volume(float scalar);

// The live system figures are Linux's own until a test scripts them. A scripted call answers the
// next entry of its sequence each time, the last one for good; a null entry (or an empty
// sequence's place) makes that call fail. nullopt gives the call back to Linux.
void script_cpu_times(const std::optional<std::vector<std::optional<CpuTimes>>>& sequence);
void script_if_table(const std::optional<std::vector<std::optional<std::vector<IfRow>>>>& sequence);
void script_memory_status(const std::optional<std::vector<std::optional<MemoryStatus>>>& sequence);
// Drive C: (the stand-in's root) by default; a null entry: no such drive.
void script_disk_space(const std::optional<std::vector<std::optional<DiskSpace>>>& sequence);
void script_tick_count(const std::optional<std::vector<uint64_t>>& sequence);

// The DPI GetDpiForSystem answers (96 until set).
void set_system_dpi(uint32_t dpi);
// The local time's offset from UTC in minutes (0 until set), as PowerShell's Get-Date shows it.
void set_local_time_offset(int32_t minutes);
int32_t local_time_offset();

// ---- Effects -----------------------------------------------------------------------------

// The primary taskbar's app-bar state (ABM_GETSTATE) and whether any taskbar window is hidden.
uint32_t app_bar_state();
bool taskbar_hidden();
// Every message box shown: {"owner", "text", "caption", "flags", "answer"}.
std::vector<base::Json> message_boxes();
// Every launch: {"api": "ShellExecuteW" | "CreateProcessW", ...} with the file or exe, the
// parameters or args, flags and the started pid when something was started.
std::vector<base::Json> launches();
// Every path GetFileAttributesW was asked about in this process, in order, while recording is on
// (it is off until a test turns it on; turning it on or off empties the list).
void record_file_queries(bool on);
std::vector<std::string> file_queries();
// Every SHChangeNotify call, in every process: {"event", "flags"}.
std::vector<base::Json> shell_notifications();
// Every message posted to a window: {"hwnd", "message", "wparam", "lparam"}. A WM_CLOSE closes
// an emulated window, except the shell's own (taskbars, desktop).
std::vector<base::Json> posted_messages();
// The bytes last set per DWM attribute of a window.
std::optional<std::string> dwm_attribute(Hwnd hwnd, uint32_t attribute);
// How many times every display was sent back to its saved mode.
int display_resets();

// The default playback device's mute state; none without a device.
std::optional<bool> playback_muted();
// Physical monitor handles handed out and not yet destroyed, in every process.
size_t open_physical_monitors();
// Every SetThreadExecutionState call: {"pid", "thread", "flags"}.
std::vector<base::Json> execution_state_requests();
// Every suspend Windows accepted: {"hibernate", "force", "wake_events_disabled"}.
std::vector<base::Json> suspend_requests();
// How many times the workstation was locked.
size_t workstation_locks();
// How many times SPI_SETCURSORS reloaded the cursors, and the set it loaded last: role value
// name to the file, for every role the registry pointed at a file.
size_t cursor_reloads();
std::map<std::string, std::string> active_cursors();
// The arguments of every shutdown.exe run that was accepted, in order.
std::vector<std::vector<std::string>> shutdown_requests();

}  // namespace win::sim
