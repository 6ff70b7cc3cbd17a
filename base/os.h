#pragma once
// The few calls of the operating system that the programs make directly, for the subsystems that
// must not see its headers.
#include <cstdint>

namespace base {

// This process's own id, for names that must differ between processes.
uint32_t own_process_id();

}  // namespace base
