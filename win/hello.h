#pragma once
// Windows Hello confirmation of the signed-in user (UserConsentVerifier and its desktop interop
// interface), for a window of ours.
#include <cstdint>
#include <string>

#include "base/result.h"
#include "win/types.h"

namespace win {

enum class ConsentAvailability : uint8_t {
    Available,
    DeviceNotPresent,
    NotConfiguredForUser,
    DisabledByPolicy,
    DeviceBusy,
};

enum class ConsentResult : uint8_t {
    Verified,
    DeviceNotPresent,
    NotConfiguredForUser,
    DisabledByPolicy,
    DeviceBusy,
    RetriesExhausted,
    Canceled,
};

// Getting the class's activation factory (kept for the process once got).
enum class FactoryState : uint8_t { Ready, NotInitialised };
base::Result<FactoryState> consent_verifier_factory();
// RoInitialize(multithreaded) for the calling thread; CoIncrementMTAUsage for the process.
void ro_initialize_multithreaded();
void co_increment_mta_usage();

// CheckAvailabilityAsync, waited for; a failure gives the system's text.
base::Result<ConsentAvailability> check_consent_availability();
// RequestVerificationForWindowAsync for the window with the message, waited for.
base::Result<ConsentResult> request_consent_verification(Hwnd window, const std::string& message);

}  // namespace win
