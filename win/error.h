#pragma once
// Win32 error codes the stand-in and its callers share, and the calling thread's last error.
#include <cstdint>

namespace win {

inline constexpr uint32_t k_error_success = 0;
inline constexpr uint32_t k_error_file_not_found = 2;
inline constexpr uint32_t k_error_path_not_found = 3;
inline constexpr uint32_t k_error_access_denied = 5;
inline constexpr uint32_t k_error_invalid_handle = 6;
inline constexpr uint32_t k_error_sharing_violation = 32;
inline constexpr uint32_t k_error_invalid_parameter = 87;
inline constexpr uint32_t k_error_insufficient_buffer = 122;
inline constexpr uint32_t k_error_file_too_large = 223;
inline constexpr uint32_t k_error_more_data = 234;
inline constexpr uint32_t k_error_no_more_items = 259;
inline constexpr uint32_t k_error_invalid_window_handle = 1400;
inline constexpr uint32_t k_error_invalid_index = 1413;
inline constexpr uint32_t k_error_timeout = 1460;
inline constexpr uint32_t k_error_unsupported_type = 1630;
inline constexpr uint32_t k_appmodel_error_no_package = 15700;

// What GetLastError would answer after the last failed call of this thread; calls that answer
// an error code directly (registry, ShellExecute) leave it alone.
uint32_t last_error();

}  // namespace win
