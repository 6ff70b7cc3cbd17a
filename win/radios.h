#pragma once
// The PC's radios (Wi-Fi, Bluetooth, ...) as the Windows Runtime's radio class offers them. Each
// asynchronous call of that class is waited for inside the call: it answers S_OK or the
// operation's failure as an HRESULT.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace win {

inline constexpr int32_t k_radio_kind_other = 0;
inline constexpr int32_t k_radio_kind_wifi = 1;
inline constexpr int32_t k_radio_kind_mobile_broadband = 2;
inline constexpr int32_t k_radio_kind_bluetooth = 3;

inline constexpr int32_t k_radio_state_unknown = 0;
inline constexpr int32_t k_radio_state_on = 1;
inline constexpr int32_t k_radio_state_off = 2;
inline constexpr int32_t k_radio_state_disabled = 3;

struct Radio {
    int64_t id = 0;
};

// Radio.GetRadiosAsync.
int32_t get_radios(std::vector<Radio>& out);
// Radio.RequestAccessAsync; the access status is left out.
int32_t request_radio_access();
// The Kind, State and Name properties.
int32_t radio_kind(const Radio& radio, int32_t& out);
int32_t radio_state(const Radio& radio, int32_t& out);
int32_t radio_name(const Radio& radio, std::string& out);
// SetStateAsync; the access status it answers is left out.
int32_t set_radio_state(const Radio& radio, int32_t state);

namespace sim {

struct SimRadio {
    std::string name;
    int32_t kind = k_radio_kind_wifi;
    int32_t state = k_radio_state_on;
    bool kind_unreadable = false;
    bool state_unreadable = false;
    bool name_unreadable = false;
    std::optional<int32_t> refusal;  // the HRESULT SetStateAsync fails with
};
inline SimRadio sim_radio(std::string name, int32_t kind, int32_t state) {
    SimRadio r;
    r.name = std::move(name);
    r.kind = kind;
    r.state = state;
    return r;
}
// Until set: "Wi-Fi" and "Bluetooth", both on.
void set_radios(const std::vector<SimRadio>& radios);
std::vector<SimRadio> radios();
// The same in JSON, {"name", "kind", "state", "kind_unreadable", "state_unreadable",
// "name_unreadable", "refusal"} per radio, for the tool.
base::Json radios_json();
void set_radios_json(const base::Json& radios);

}  // namespace sim
}  // namespace win
