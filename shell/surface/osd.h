#pragma once
// The on-screen display: a small pill near the bottom of the primary monitor confirming a change
// the user just made. One window "osd", the last payload for a page that loads late, and a
// destroy 10 s after the last call.
#include <cstdint>
#include <optional>
#include <string>

namespace fw {
class App;
}

namespace shell::surface {

struct OsdPayload {
    std::string kind;              // "volume", "brightness", "display", "saved"
    std::optional<int32_t> value;  // a level 0..100; negative: none
    std::optional<bool> muted;
    std::optional<std::string> text;
    bool operator==(const OsdPayload&) const = default;
};
// The object with its members in this order; absent members are left out.
std::string osd_payload_json(const OsdPayload& p);

// From any thread.
void show_osd(fw::App& app, const OsdPayload& payload);
// The last payload shown, as JSON text; none before the first.
std::optional<std::string> osd_last();

}  // namespace shell::surface
