/*
 * Keeps a set of machine facts in one JSON state file. Each setter changes its own part of the
 * object through update_state, and each getter takes a snapshot and reads one part of it. A getter
 * checks the kind of the part it wants and falls back to a default when the part is absent, so a
 * reader does not depend on a setter having run. Service names and file paths are lower-cased both
 * on writing and on reading, which is what makes their lookups ignore ASCII case.
 */
#include "win/sim/scan_facts.h"

#include "base/json.h"
#include "win/sim/ps_text.h"
#include "win/sim/state.h"

namespace win::sim {
namespace {

using base::Json;
using namespace detail;

constexpr const char* k_facts_file = "scan-facts.json";

// Entries that are not texts are skipped, and a value that is not an array gives an empty list, so
// a caller can pass null for a missing key.
std::vector<std::string> strings_of(const Json& j) {
    std::vector<std::string> out;
    if (j.is_array()) {
        for (const auto& s : j) {
            if (s.is_string()) {
                out.push_back(s.get<std::string>());
            }
        }
    }
    return out;
}

// Replaces the whole value under one key and leaves the other facts as they were.
void put(const char* key, Json value) {
    update_state(k_facts_file, [&](Json& s) {
        s[key] = std::move(value);
        return true;
    });
}

// The result points into the snapshot, so the caller must hold the shared_ptr for as long as it
// uses the reference. A missing key gives a static null, which then fails the caller's kind check.
const Json& fact(const std::shared_ptr<const Json>& facts, const char* key) {
    static const Json k_null;
    auto it = facts->find(key);
    return it == facts->end() ? k_null : *it;
}

}  // namespace

void set_scheduled_tasks(const std::vector<ScheduledTask>& tasks) {
    Json list = Json::array();
    for (const auto& t : tasks) {
        Json actions = Json::array();
        for (const auto& a : t.actions) {
            actions.push_back(Json{{"execute", a.execute}, {"arguments", a.arguments}});
        }
        list.push_back(Json{{"name", t.name},
                            {"path", t.path},
                            {"enabled", t.enabled},
                            {"hidden", t.hidden},
                            {"actions", actions}});
    }
    put("tasks", list);
}

std::vector<ScheduledTask> scheduled_tasks() {
    auto facts = state_snapshot(k_facts_file);
    std::vector<ScheduledTask> out;
    const Json& list = fact(facts, "tasks");
    if (!list.is_array()) {
        return out;
    }
    for (const auto& t : list) {
        ScheduledTask task;
        // A missing field gets the same default as the member has in ScheduledTask.
        task.name = t.value("name", "");
        task.path = t.value("path", "\\");
        task.enabled = t.value("enabled", true);
        task.hidden = t.value("hidden", false);
        for (const auto& a : t.value("actions", Json::array())) {
            task.actions.push_back({a.value("execute", ""), a.value("arguments", "")});
        }
        out.push_back(std::move(task));
    }
    return out;
}

void set_service_state(const std::string& name, const std::string& state) {
    update_state(k_facts_file, [&](Json& s) {
        // Indexing a null value with a text key turns it into an object, so the first service
        // creates the "service_states" part.
        s["service_states"][ps::lower_ascii(name)] = state;
        return true;
    });
}

std::string service_state(const std::string& name) {
    auto facts = state_snapshot(k_facts_file);
    const Json& states = fact(facts, "service_states");
    if (states.is_object()) {
        auto it = states.find(ps::lower_ascii(name));
        if (it != states.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return "Stopped";
}

void set_file_signature(const std::string& windows_path, const std::optional<Signature>& sig) {
    update_state(k_facts_file, [&](Json& s) {
        auto key = ps::lower_ascii(windows_path);
        // Removing the entry makes file_signature give its default again. The contains check is
        // needed because indexing would create a null part, and erasing a key from null throws.
        if (sig) {
            s["signatures"][key] = Json{{"status", sig->status}, {"subject", sig->subject}};
        } else if (s.contains("signatures")) {
            s["signatures"].erase(key);
        }
        return true;
    });
}

Signature file_signature(const std::string& windows_path) {
    auto facts = state_snapshot(k_facts_file);
    const Json& sigs = fact(facts, "signatures");
    if (sigs.is_object()) {
        auto it = sigs.find(ps::lower_ascii(windows_path));
        if (it != sigs.end() && it->is_object()) {
            return {it->value("status", "NotSigned"), it->value("subject", "")};
        }
    }
    return {};
}

void set_defender_exclusions(const DefenderExclusions& e) {
    put("defender_exclusions",
        Json{{"paths", e.paths}, {"processes", e.processes}, {"extensions", e.extensions}});
}

DefenderExclusions defender_exclusions() {
    auto facts = state_snapshot(k_facts_file);
    const Json& e = fact(facts, "defender_exclusions");
    if (!e.is_object()) {
        return {};
    }
    // The null default lets a list that was not stored come back empty through strings_of.
    return {strings_of(e.value("paths", Json())), strings_of(e.value("processes", Json())),
            strings_of(e.value("extensions", Json()))};
}

void set_winhttp_proxy(const std::string& server) {
    put("winhttp_proxy", server);
}

std::string netsh_winhttp_show_proxy() {
    auto facts = state_snapshot(k_facts_file);
    const Json& server = fact(facts, "winhttp_proxy");
    std::string text = "\r\nCurrent WinHTTP proxy settings:\r\n\r\n";
    // The kind is tested first because get<std::string> throws on a value that is not a text. Not
    // set and set to "" print the same.
    if (!server.is_string() || server.get<std::string>().empty()) {
        return text + "    Direct access (no proxy server).\r\n\r\n";
    }
    return text + "    Proxy Server(s) :  " + server.get<std::string>() +
           "\r\n    Bypass List     :  (none)\r\n\r\n";
}

}  // namespace win::sim
