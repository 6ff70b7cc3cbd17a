#pragma once
// The system's live figures: processor times, memory, network interface counters, a drive's
// space, time since boot and the processor count.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

// GetSystemTimes, in 100-ns units; kernel time includes idle time.
struct CpuTimes {
    uint64_t idle = 0;
    uint64_t kernel = 0;
    uint64_t user = 0;
    bool operator==(const CpuTimes&) const = default;
};
std::optional<CpuTimes> get_system_times_cpu();

inline constexpr uint32_t k_if_type_ethernet = 6;
inline constexpr uint32_t k_if_type_software_loopback = 24;
inline constexpr uint32_t k_if_type_wireless = 71;
inline constexpr uint32_t k_if_oper_status_up = 1;
inline constexpr uint32_t k_if_oper_status_down = 2;

// The members of one MIB_IF_ROW2 that the shell reads.
struct IfRow {
    std::string alias;
    uint32_t type = k_if_type_ethernet;
    uint32_t oper_status = k_if_oper_status_up;
    bool hardware_interface = true;
    uint64_t in_octets = 0;
    uint64_t out_octets = 0;
    bool operator==(const IfRow&) const = default;
};
// GetIfTable2 (the table already released as FreeMibTable would); none when the call fails.
std::optional<std::vector<IfRow>> get_if_table2();

// GlobalMemoryStatusEx.
struct MemoryStatus {
    uint64_t total_phys = 0;
    uint64_t avail_phys = 0;
    bool operator==(const MemoryStatus&) const = default;
};
std::optional<MemoryStatus> global_memory_status();

// GetDiskFreeSpaceExW(root): total bytes and total free bytes; none when the call fails (no such
// drive).
struct DiskSpace {
    uint64_t total = 0;
    uint64_t free = 0;
    bool operator==(const DiskSpace&) const = default;
};
std::optional<DiskSpace> get_disk_free_space(const std::string& root);

// GetTickCount64: milliseconds since the system started.
uint64_t get_tick_count64();
// GetSystemInfo's dwNumberOfProcessors.
uint32_t logical_processor_count();

}  // namespace win
