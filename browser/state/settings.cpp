/*
 * Turns the page's settings JSON into a Core record and keeps one copy of it for the process. The
 * codec_table overloads tie struct members to JSON keys, and core_settings_from_json decodes
 * through them, then adds the sites by hand. browser_settings answers from the cache, or else
 * reads the stored key, decodes it and fills the cache. The setters change only the cache and
 * never the stored file. Every access to the cache goes through one reader-writer lock.
 */
#include "browser/state/settings.h"

#include <mutex>
#include <shared_mutex>

#include "browser/state/store.h"

namespace browser {

using base::codec::field;
using base::codec::Table;
using base::codec::table;

// The pointer is unnamed and never read; its type alone picks the overload. The table is a
// function-local static, built once on the first call even when threads race, so the returned
// reference stays valid for later callers.
const Table& codec_table(const ClearOnExit*) {
    static const Table t = table<ClearOnExit>("ClearOnExit", [] { return ClearOnExit{}; },
                                              {
                                                  field<&ClearOnExit::cookies>("cookies"),
                                                  field<&ClearOnExit::cache>("cache"),
                                                  field<&ClearOnExit::history>("history"),
                                                  field<&ClearOnExit::downloads>("downloads"),
                                              });
    return t;
}

// The quoted names are the keys in the stored JSON. If one is changed here, the old key counts as
// unknown and its setting falls back to the default.
const Table& codec_table(const Privacy*) {
    static const Table t = table<Privacy>("Privacy", [] { return Privacy{}; },
                                          {
                                              field<&Privacy::blocker>("blocker"),
                                              field<&Privacy::dnt>("dnt"),
                                              field<&Privacy::httpsOnly>("httpsOnly"),
                                              field<&Privacy::passwords>("passwords"),
                                              field<&Privacy::autofill>("autofill"),
                                              field<&Privacy::clearOnExit>("clearOnExit"),
                                          });
    return t;
}

const Table& codec_table(const Downloads*) {
    static const Table t = table<Downloads>("Downloads", [] { return Downloads{}; },
                                            {
                                                field<&Downloads::folder>("folder"),
                                                field<&Downloads::ask>("ask"),
                                            });
    return t;
}

const Table& codec_table(const TabsCfg*) {
    // The maker returns a value-initialised struct, so the defaults are the member initialisers in
    // the header: a "tabs" object without this key gives 15.
    static const Table t = table<TabsCfg>("TabsCfg", [] { return TabsCfg{}; },
                                          {field<&TabsCfg::suspendMinutes>("suspendMinutes")});
    return t;
}

const Table& codec_table(const Appearance*) {
    static const Table t = table<Appearance>("Appearance", [] { return Appearance{}; },
                                             {field<&Appearance::defaultZoom>("defaultZoom")});
    return t;
}

// The per-site map is not a member kind of the codec; sites are decoded beside it.
const Table& codec_table(const Core*) {
    // A "sites" key is unknown to this table and passes without an error; core_settings_from_json
    // reads it afterwards.
    static const Table t = table<Core>("Core", [] { return Core{}; },
                                       {
                                           field<&Core::privacy>("privacy"),
                                           field<&Core::shortcuts>("shortcuts"),
                                           field<&Core::downloads>("downloads"),
                                           field<&Core::tabs>("tabs"),
                                           field<&Core::appearance>("appearance"),
                                       });
    return t;
}

namespace {

// What a site carries beside its zoom, which is an optional number the codec has no kind for.
struct SiteRest {
    std::optional<bool> blocker;
    std::map<std::string, std::string> perms;
    bool allowHttp = false;
};

const Table& codec_table(const SiteRest*) {
    static const Table t = table<SiteRest>("Site", [] { return SiteRest{}; },
                                           {
                                               field<&SiteRest::blocker>("blocker"),
                                               field<&SiteRest::perms>("perms"),
                                               field<&SiteRest::allowHttp>("allowHttp"),
                                           });
    return t;
}

// Decodes a site in two steps: the codec reads all but the zoom, which it skips as an unknown key,
// and the zoom is then read by hand. With {"zoom": 1.25} the zoom is 1.25 and the rest are
// defaults.
base::Result<Site> site_from_json(const base::Json& value) {
    auto rest = base::codec::decode_value<SiteRest>(value);
    if (!rest) {
        return base::err(rest.error());
    }
    // The values are given by position, so they must follow the member order of Site: zoom,
    // blocker, perms, allowHttp.
    Site site{std::nullopt, rest->blocker, std::move(rest->perms), rest->allowHttp};
    if (value.is_object() && value.contains("zoom")) {
        const base::Json& z = value.at("zoom");
        if (z.is_number()) {
            // Whole numbers pass too, so 1 is stored as 1.0. A null zoom, like a missing one,
            // leaves it unset.
            site.zoom = z.get<double>();
        } else if (!z.is_null()) {
            return base::err("invalid type: the zoom of a site must be a number");
        }
    }
    return site;
}

// Guards g_cache: shared for reading it, exclusive for replacing or emptying it.
std::shared_mutex g_cache_lock;
// Holds no value until the first load and again after forget_cached_settings.
std::optional<Core> g_cache;

}  // namespace

Core default_core_settings() {
    return Core{};
}

base::Result<Core> core_settings_from_json(const base::Json& value) {
    if (!value.is_object()) {
        return base::err("invalid type: the settings must be an object");
    }
    auto core = base::codec::decode_value<Core>(value);
    if (!core) {
        return core;
    }
    // A missing key leaves the map empty, but an explicit null is not an object and is refused.
    if (auto it = value.find("sites"); it != value.end()) {
        if (!it->is_object()) {
            return base::err("invalid type: the sites must be a map");
        }
        for (const auto& [host, v] : it->items()) {
            auto site = site_from_json(v);
            if (!site) {
                // One bad site fails the whole record, and browser_settings then uses the defaults
                // for every setting, not just for that site.
                return base::err(site.error());
            }
            core->sites.emplace(host, std::move(*site));
        }
    }
    return core;
}

Core browser_settings() {
    {
        // The inner block releases the shared lock before the file is read and before the
        // exclusive lock below; a thread may not take the exclusive lock while it still holds the
        // shared one.
        std::shared_lock g(g_cache_lock);
        if (g_cache) {
            return *g_cache;
        }
    }
    // The defaults stand unless the key can be both read and decoded, so callers always get a
    // usable record.
    Core loaded = default_core_settings();
    if (auto stored = kv_read("settings")) {
        if (auto decoded = core_settings_from_json(*stored)) {
            loaded = std::move(*decoded);
        }
    }
    std::unique_lock g(g_cache_lock);
    // Defaults are cached as well, so a missing or refused file is not read again until the cache
    // is emptied.
    g_cache = loaded;
    return loaded;
}

void set_cached_settings(Core core) {
    std::unique_lock g(g_cache_lock);
    g_cache = std::move(core);
}

void forget_cached_settings() {
    std::unique_lock g(g_cache_lock);
    g_cache.reset();
}

std::vector<std::string> exit_clear_list(const Core& core) {
    std::vector<std::string> out;
    const ClearOnExit& c = core.privacy.clearOnExit;
    // The order of this list is the order of the result: with cookies and downloads on it gives
    // "cookies", "downloads".
    for (auto [on, name] : {std::pair{c.cookies, "cookies"}, std::pair{c.cache, "cache"},
                            std::pair{c.history, "history"}, std::pair{c.downloads, "downloads"}}) {
        if (on) {
            out.emplace_back(name);
        }
    }
    return out;
}

}  // namespace browser
