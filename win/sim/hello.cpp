/*
 * Plays Windows Hello from facts a test sets: set_hello stores them, the API calls answer from
 * them, and hello_requests shows which prompts were asked for. All of it lives in one process-wide
 * state behind one lock.
 */
#include "win/hello.h"

#include <mutex>

#include "win/sim/hello.h"

namespace win {
namespace {

struct HelloState {
    std::mutex lock;
    sim::HelloFacts facts;
    bool mta_in_use = false;
    std::vector<sim::HelloRequest> requests;
};

HelloState& state() {
    static HelloState s;
    return s;
}

}  // namespace

base::Result<FactoryState> consent_verifier_factory() {
    auto& s = state();
    std::lock_guard lock(s.lock);
    if (s.facts.needs_mta_usage && !s.mta_in_use)
        return FactoryState::NotInitialised;
    return FactoryState::Ready;
}

// Does nothing on purpose to the state: with needs_mta_usage set, the factory stays uninitialised
// until co_increment_mta_usage is called.
void ro_initialize_multithreaded() {}

void co_increment_mta_usage() {
    auto& s = state();
    std::lock_guard lock(s.lock);
    s.mta_in_use = true;
}

base::Result<ConsentAvailability> check_consent_availability() {
    auto& s = state();
    std::lock_guard lock(s.lock);
    if (s.facts.availability_error)
        return base::err(*s.facts.availability_error);
    return s.facts.availability;
}

base::Result<ConsentResult> request_consent_verification(Hwnd window, const std::string& message) {
    auto& s = state();
    std::lock_guard lock(s.lock);
    // Recorded before the error check, so prompts that fail are listed too.
    s.requests.push_back({window, message});
    if (s.facts.request_error)
        return base::err(*s.facts.request_error);
    return s.facts.result;
}

}  // namespace win

namespace win::sim {

void set_hello(const HelloFacts& facts) {
    auto& s = state();
    std::lock_guard lock(s.lock);
    s.facts = facts;
    s.mta_in_use = false;
    s.requests.clear();
}

std::vector<HelloRequest> hello_requests() {
    auto& s = state();
    std::lock_guard lock(s.lock);
    return s.requests;
}

}  // namespace win::sim
