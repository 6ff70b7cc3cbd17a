/*
 * Nothing is kept between calls, so a forked child gets its own id.
 */
#include "base/os.h"

#include <unistd.h>

namespace base {

uint32_t own_process_id() { return static_cast<uint32_t>(::getpid()); }

}  // namespace base
