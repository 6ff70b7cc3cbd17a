// The radios, kept in the machine state. A radio's id is its place in the list plus one.
#include "win/radios.h"

#include "base/json.h"
#include "win/sim/state.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;
using sim::sim_radio;
using sim::SimRadio;

// The machine state's entry for the list; radios_of reads a missing or non-array value there as
// the default pair.
constexpr const char* k_radios_key = "radios";
// HRESULTs are signed here, so both failure codes come out negative, while 0 is success.
constexpr int32_t k_e_fail = static_cast<int32_t>(0x80004005);
constexpr int32_t k_e_bounds = static_cast<int32_t>(0x8000000B);

// The field names must match those radio_of reads, because set_radio_state passes the whole list
// through both and a field known to only one would be lost on the next change.
Json radio_json(const SimRadio& r) {
    return Json{{"name", r.name},
                {"kind", r.kind},
                {"state", r.state},
                {"kind_unreadable", r.kind_unreadable},
                {"state_unreadable", r.state_unreadable},
                {"name_unreadable", r.name_unreadable},
                {"refusal", r.refusal ? Json(*r.refusal) : Json()}};
}

SimRadio radio_of(const Json& j) {
    SimRadio r;
    r.name = j.value("name", "");
    r.kind = j.value("kind", 0);
    r.state = j.value("state", 0);
    r.kind_unreadable = j.value("kind_unreadable", false);
    r.state_unreadable = j.value("state_unreadable", false);
    r.name_unreadable = j.value("name_unreadable", false);
    // A radio without a refusal is stored with null here, which is not an integer and so leaves
    // the optional empty, just as a missing field does.
    const auto& refusal = j.contains("refusal") ? j["refusal"] : Json();
    if (refusal.is_number_integer()) {
        r.refusal = refusal.get<int32_t>();
    }
    return r;
}

std::vector<SimRadio> radios_of(const Json& machine) {
    auto it = machine.find(k_radios_key);
    // An array with nothing in it passes this test and means a machine with no radios; only an
    // absent or malformed entry gives the two defaults.
    if (it == machine.end() || !it->is_array()) {
        return {sim_radio("Wi-Fi", k_radio_kind_wifi, k_radio_state_on),
                sim_radio("Bluetooth", k_radio_kind_bluetooth, k_radio_state_on)};
    }
    std::vector<SimRadio> out;
    for (const auto& j : *it) {
        out.push_back(radio_of(j));
    }
    return out;
}

// Looks the id up in a fresh snapshot on each call. As an id is only a position, it may name
// another radio once set_radios has replaced the list.
std::optional<SimRadio> find(const Radio& radio) {
    auto all = radios_of(*state_snapshot(k_machine_file));
    // Id 0 has to be turned away before the subtraction below, which would make it index -1; with
    // two radios, ids 1 and 2 pass.
    if (radio.id < 1 || static_cast<size_t>(radio.id) > all.size()) {
        return std::nullopt;
    }
    return all[static_cast<size_t>(radio.id - 1)];
}

}  // namespace

int32_t get_radios(std::vector<Radio>& out) {
    // A failure returns before out is cleared, so the caller's list stays as it was.
    if (auto code = take_failure("Radio.GetRadiosAsync")) {
        return static_cast<int32_t>(*code);
    }
    out.clear();
    const auto all = radios_of(*state_snapshot(k_machine_file));
    for (size_t i = 0; i < all.size(); ++i) {
        out.push_back(Radio{static_cast<int64_t>(i + 1)});
    }
    return 0;
}

int32_t request_radio_access() {
    if (auto code = take_failure("Radio.RequestAccessAsync")) {
        return static_cast<int32_t>(*code);
    }
    return 0;
}

// An id outside the list gives the bounds code and an unreadable kind the general failure; out is
// written only on success. radio_state and radio_name keep the same order.
int32_t radio_kind(const Radio& radio, int32_t& out) {
    auto r = find(radio);
    if (!r) {
        return k_e_bounds;
    }
    if (r->kind_unreadable) {
        return k_e_fail;
    }
    out = r->kind;
    return 0;
}

int32_t radio_state(const Radio& radio, int32_t& out) {
    auto r = find(radio);
    if (!r) {
        return k_e_bounds;
    }
    if (r->state_unreadable) {
        return k_e_fail;
    }
    out = r->state;
    return 0;
}

int32_t radio_name(const Radio& radio, std::string& out) {
    auto r = find(radio);
    if (!r) {
        return k_e_bounds;
    }
    if (r->name_unreadable) {
        return k_e_fail;
    }
    out = r->name;
    return 0;
}

int32_t set_radio_state(const Radio& radio, int32_t state) {
    if (auto code = take_failure("Radio.SetStateAsync")) {
        return static_cast<int32_t>(*code);
    }
    // Stands as the answer when the callback leaves early because the id is outside the list.
    int32_t hr = k_e_bounds;
    update_state(k_machine_file, [&](Json& s) {
        // Reads the list from the state being updated rather than through find, so the check and
        // the change work on the same data.
        auto all = radios_of(s);
        if (radio.id < 1 || static_cast<size_t>(radio.id) > all.size()) {
            return false;
        }
        auto& r = all[static_cast<size_t>(radio.id - 1)];
        if (r.refusal) {
            hr = *r.refusal;
            return false;
        }
        r.state = state;
        hr = 0;
        // The whole list is written back, so the first change on a machine without a stored list
        // also stores both default radios.
        Json list = Json::array();
        for (const auto& x : all) {
            list.push_back(radio_json(x));
        }
        s[k_radios_key] = list;
        return true;
    });
    return hr;
}

namespace sim {

// Replaces the list outright. An empty vector stores an empty array, which later reads as no
// radios and not as the defaults.
void set_radios(const std::vector<SimRadio>& radios) {
    detail::update_state(k_machine_file, [&](Json& s) {
        Json list = Json::array();
        for (const auto& r : radios) {
            list.push_back(radio_json(r));
        }
        s[k_radios_key] = list;
        return true;
    });
}

std::vector<SimRadio> radios() {
    return radios_of(*state_snapshot(k_machine_file));
}

Json radios_json() {
    Json list = Json::array();
    for (const auto& r : radios()) {
        list.push_back(radio_json(r));
    }
    return list;
}

// Takes the shape radios_json gives; fields missing from an element get radio_of's defaults.
void set_radios_json(const Json& list) {
    std::vector<SimRadio> out;
    for (const auto& j : list) {
        out.push_back(radio_of(j));
    }
    set_radios(out);
}

}  // namespace sim
}  // namespace win
