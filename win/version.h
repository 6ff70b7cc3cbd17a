#pragma once
// The Windows version as the kernel reports it (RtlGetVersion, not subject to shims).
#include <cstdint>

namespace win {

inline constexpr uint32_t k_ver_nt_workstation = 1;
inline constexpr uint32_t k_ver_nt_domain_controller = 2;
inline constexpr uint32_t k_ver_nt_server = 3;

struct WindowsVersionRaw {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t product_type = 0;
};

// Cannot fail, as RtlGetVersion cannot.
WindowsVersionRaw windows_version_raw();

}  // namespace win
