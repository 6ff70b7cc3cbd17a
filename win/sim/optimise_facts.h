#pragma once
// The stand-in's facts that the optimisation script reads and changes besides the registry and the
// files: System Restore, the power plans, the Recycle Bin, the component clean-up and the Disk
// Clean-up runs, and the boot record of the performance log. Tests set and read them here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace win::sim {

// ---- System Restore ----

struct RestorePoint {
    std::string description;
    int64_t created_ms = 0;  // system clock, ms since 1970
};
// System Protection of drive C: (on until set). Off: Windows makes no restore point.
void set_system_protection(bool on);
// Adds a restore point that was made age_ms ago (for the creation throttle).
void add_restore_point(const std::string& description, int64_t age_ms);
// The error text Windows reports for the next restore points (none: they are made).
void set_restore_point_error(const std::optional<std::string>& text);
std::vector<RestorePoint> restore_points();
// Makes a restore point as Windows does: refused (no error, no point) while protection is off or
// one was made within the throttle (SystemRestorePointCreationFrequency minutes, 1440 when the
// value is missing). Answers the error Windows reports.
base::Status create_restore_point(const std::string& description);

// ---- Power plans ----

// The power plans as powercfg keeps them (the plan table of the stand-in's powercfg, its own
// controls set it): powercfg's verbs read and switch them here. A verb that powercfg
// is set to fail ("/setactive", ...) fails here too, with powercfg's error output.
namespace detail {
// A fresh GUID in the registry's lower-case form (version 4).
std::string new_guid();
struct PlanRow {
    std::string guid;
    std::string name;
};
std::vector<PlanRow> plan_table();
// The active plan's GUID; empty when none is.
std::string active_plan_guid();
base::Status activate_plan(const std::string& guid);
// A copy of the plan under a new GUID (powercfg /duplicatescheme); answers it.
base::Result<std::string> duplicate_plan(const std::string& guid);
base::Status delete_plan(const std::string& guid);
// The error output powercfg is set to end with for the verb; none when it runs.
std::optional<std::string> powercfg_failed(const std::string& verb);
}  // namespace detail

// ---- The Recycle Bin ----

// The sizes of the items in the Recycle Bin (empty until set).
void set_recycle_bin(const std::vector<uint64_t>& item_sizes);
std::vector<uint64_t> recycle_bin();
// Empties it; counts the emptying.
void empty_recycle_bin();
int recycle_bin_empties();

// ---- Component clean-up and Disk Clean-up ----

// The lines dism.exe prints for /Cleanup-Image /StartComponentCleanup.
void set_dism_output(const std::vector<std::string>& lines);
std::vector<std::string> dism_output();
// How many times the component clean-up ran.
void note_dism_run();
int dism_runs();
// Each cleanmgr /sagerun:4242 run: the Disk Clean-up handlers that were set for it.
void note_cleanmgr_run(const std::vector<std::string>& handlers);
std::vector<std::vector<std::string>> cleanmgr_runs();

// ---- The boot record ----

struct BootRecord {
    int64_t boot_ms = 0;
    int64_t recorded_ms = 0;  // system clock, ms since 1970
};
// The newest boot-duration event of the performance log; none: the log has no entries. The log
// needs administrator rights to read unless readable_unelevated.
void set_boot_record(const std::optional<BootRecord>& record, bool readable_unelevated = false);
// The record as a process with or without rights reads it (none: not readable or no entry).
std::optional<BootRecord> read_boot_record(bool elevated);

}  // namespace win::sim
