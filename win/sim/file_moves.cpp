// Moving a file without replacing what is at the target: the kernel checks and renames in one
// step, so a file that appears meanwhile is never overwritten.
#include <fcntl.h>
#include <cerrno>
#include <cstdio>

#include "win/error.h"
#include "win/files.h"
#include "win/sim/state.h"

namespace win {

uint32_t move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (auto code = sim::detail::take_failure("MoveFileExW")) {
        return static_cast<uint32_t>(*code);
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return k_error_success;
    }
    switch (errno) {
        case EEXIST:
            return 183;  // ERROR_ALREADY_EXISTS
        case ENOENT:
            return k_error_file_not_found;
        case EACCES:
        case EPERM:
            return k_error_access_denied;
        case EXDEV:
            return 17;  // ERROR_NOT_SAME_DEVICE
        default:
            return k_error_invalid_parameter;
    }
}

}  // namespace win
