#pragma once
// Test controls of the stand-in's Windows Hello.
#include <optional>
#include <string>
#include <vector>

#include "win/hello.h"

namespace win::sim {

struct HelloFacts {
    ConsentAvailability availability = ConsentAvailability::NotConfiguredForUser;
    ConsentResult result = ConsentResult::Canceled;
    std::optional<std::string> availability_error;  // the availability call fails with this
    std::optional<std::string> request_error;       // the verification call fails with this
    // The first factory request of the process answers "not initialised" until the
    // multithreaded apartment is kept in use.
    bool needs_mta_usage = false;
};
void set_hello(const HelloFacts& facts);

struct HelloRequest {
    Hwnd owner = 0;
    std::string message;
};
std::vector<HelloRequest> hello_requests();

}  // namespace win::sim
