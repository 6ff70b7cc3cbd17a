#pragma once
// The part of the page's settings object the native side reads, decoded leniently and cached
// behind a reader-writer lock.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/codec.h"
#include "base/json.h"
#include "base/result.h"

namespace browser {

struct ClearOnExit {
    bool cookies = false;
    bool cache = false;
    bool history = false;
    bool downloads = false;
};

struct Privacy {
    std::string blocker = "balanced";
    bool dnt = true;
    bool httpsOnly = false;
    bool passwords = true;
    bool autofill = true;
    ClearOnExit clearOnExit;
};

struct Site {
    std::optional<double> zoom;
    std::optional<bool> blocker;  // none counts as on
    std::map<std::string, std::string> perms;
    bool allowHttp = false;
};

struct Downloads {
    std::string folder;
    bool ask = false;
};

struct TabsCfg {
    uint32_t suspendMinutes = 15;
};

struct Appearance {
    double defaultZoom = 1.0;
};

struct Core {
    Privacy privacy;
    std::map<std::string, Site> sites;
    std::map<std::string, std::string> shortcuts;
    Downloads downloads;
    TabsCfg tabs;
    Appearance appearance;
};

const base::codec::Table& codec_table(const ClearOnExit*);
const base::codec::Table& codec_table(const Privacy*);
const base::codec::Table& codec_table(const Downloads*);
const base::codec::Table& codec_table(const TabsCfg*);
const base::codec::Table& codec_table(const Appearance*);
const base::codec::Table& codec_table(const Core*);

Core default_core_settings();
// Unknown keys are ignored and missing ones take their defaults; a present value of the wrong
// type anywhere fails the whole record.
base::Result<Core> core_settings_from_json(const base::Json& value);

// A copy of the cached record, loaded from the key "settings" on first use.
Core browser_settings();
void set_cached_settings(Core core);
// Empties the cache, so the next read loads the key again (a fresh data folder in tests).
void forget_cached_settings();

// The kind names of privacy.clearOnExit that are on, in the order cookies, cache, history,
// downloads.
std::vector<std::string> exit_clear_list(const Core& core);

}  // namespace browser
