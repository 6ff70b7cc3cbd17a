// The carried installer package, compiled in from the file the build made.
#include <string_view>

#include "setup/probes.h"

__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    "vyre_carried_package_start:\n"
    ".incbin \"" VYRE_CARRIED_PACKAGE
    "\"\n"
    "vyre_carried_package_end:\n"
    ".previous\n");

extern "C" const char vyre_carried_package_start[];
extern "C" const char vyre_carried_package_end[];

namespace setup {

std::string_view carried_package() {
    return {vyre_carried_package_start,
            static_cast<size_t>(vyre_carried_package_end - vyre_carried_package_start)};
}

}  // namespace setup
