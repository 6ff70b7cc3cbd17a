// The carried package of the test programs: whatever the test set last.
#include <mutex>
#include <string>

#include "setup/probes.h"
#include "setup/tests/support.h"

namespace setup {
namespace {
std::mutex g_lock;
std::string g_package;
}  // namespace

std::string_view carried_package() {
    std::lock_guard g(g_lock);
    return g_package;
}

namespace test {
void set_carried_package(std::string bytes) {
    std::lock_guard g(g_lock);
    g_package = std::move(bytes);
}
}  // namespace test

}  // namespace setup
