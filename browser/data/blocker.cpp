/*
 * Turns filter-list text into sets of host names and uses them to decide which requests of a tab
 * are blocked. Building and asking are separate: build_rules parses the lists into a new
 * BlockerRules, rebuild_blocker puts it into one process-wide cell under a lock, and lookups take
 * a shared pointer from that cell and work without the lock. decide_request is the outer layer,
 * which sorts out scheme, own pages and switches before it asks for the host. A download writes
 * the list files first and rebuilds afterwards, so until the first rebuild there are no rules and
 * nothing is blocked.
 */
#include "browser/data/blocker.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <unordered_set>

#include "base/file.h"
#include "base/http.h"
#include "base/utf.h"
#include "browser/data/text.h"
#include "browser/data/url_host.h"
#include "browser/state/settings.h"
#include "browser/state/store.h"

namespace browser::data {
namespace {

// The lock guards the pointer only. The rules behind it are const, so readers share them freely
// once they hold their own reference.
struct RuleCell {
    std::shared_mutex lock;
    std::shared_ptr<const BlockerRules> rules;
};

RuleCell& cell() {
    static RuleCell c;
    return c;
}

// On until set_send_dnt changes it. decide_request does not read this flag but takes the value as
// a parameter.
std::atomic<bool> g_send_dnt{true};

// A rule is dropped when one of these texts occurs anywhere in its options, because the sets hold
// bare hosts and cannot express such conditions. The match is on substrings, so "redirect" covers
// longer option names that contain it.
constexpr std::string_view k_skip_options[] = {"domain=", "redirect",   "removeparam",
                                               "csp",     "badfilter",  "~third-party",
                                               "header=", "permissions"};

// The hosts of one list, added to the sets in one merge each.
struct ParsedHosts {
    std::vector<std::string> block;
    std::vector<std::string> exception;
};

// Keeps a line only if it names one whole host. "||Ads.Example.com^$third-party" gives the host
// "Ads.Example.com" and the rest "^$third-party"; the "^" is stripped, no skip option matches, and
// "ads.example.com" is stored. "||example.com/ads" is dropped because its rest starts with "/".
void parse_line(std::string_view line, ParsedHosts& rules) {
    line = trim_unicode(line);
    // Comments and section headers go, and so does a line with "#" anywhere in it, which is how
    // element-hiding rules are written.
    if (line.empty() || line[0] == '!' || line[0] == '[' ||
        line.find('#') != std::string_view::npos) {
        return;
    }
    bool exception = false;
    if (line.starts_with("@@")) {
        line.remove_prefix(2);
        if (line.size() < 2) {
            return;
        }
        exception = true;
    }
    if (!line.starts_with("||")) {
        return;
    }
    line.remove_prefix(2);
    const size_t end = line.find_first_of("$*/^|");
    std::string_view host = line.substr(0, end);
    // A host without a dot is refused, as "||com^" would otherwise cover a whole top-level domain.
    // A colon means a port, which a set of hosts cannot hold.
    if (host.empty() || host.find('.') == std::string_view::npos ||
        host.find(':') != std::string_view::npos) {
        return;
    }
    std::string_view rest = end == std::string_view::npos ? std::string_view() : line.substr(end);
    while (rest.starts_with('^')) {
        rest.remove_prefix(1);
    }
    while (rest.starts_with('|')) {
        rest.remove_prefix(1);
    }
    if (!rest.empty()) {
        if (rest[0] != '$') {
            return;
        }
        for (std::string_view word : k_skip_options) {
            if (rest.find(word) != std::string_view::npos) {
                return;
            }
        }
    }
    // Lower-cased here because HostSet compares exact bytes and does not fold case itself.
    std::string key(host);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    (exception ? rules.exception : rules.block).push_back(std::move(key));
}

// Copies the pointer under the shared lock. The caller's copy keeps that rule set alive even if
// rebuild_blocker swaps in another meanwhile. Null before the first rebuild.
std::shared_ptr<const BlockerRules> stored_rules() {
    RuleCell& c = cell();
    std::shared_lock hold(c.lock);
    return c.rules;
}

// Nothing is returned for a file that is missing or unreadable, or for a time before 1970.
std::optional<int64_t> last_write_ms(const std::filesystem::path& path) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(path, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto sys = std::chrono::file_clock::to_sys(t);
    const int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
    if (ms < 0) {
        return std::nullopt;
    }
    return ms;
}

// The origin of an http(s) address: everything before the path, query or fragment.
std::string_view origin_of(std::string_view url) {
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos) {
        return url;
    }
    const size_t end = url.find_first_of("/?#\\", sep + 3);
    return url.substr(0, end);
}

// Stops at the first list that fails. Lists written before that stay on disk, but the rebuild is
// skipped, so the rules in use do not change.
base::Result<uint64_t> run_list_download() {
    // A copy, so one run keeps the same lists and timeout throughout.
    const ListDownload settings = list_download_settings();
    const auto dir = lists_dir();
    for (const ListSource& list : settings.lists) {
        base::http::Request req;
        req.url = list.url;
        req.user_agent = "Vyrebrowser/0.1";
        req.headers_timeout_ms = settings.timeout_ms;
        req.body_timeout_ms = settings.timeout_ms;
        auto reply = base::http::fetch(req);
        if (!reply) {
            return base::err(list.file + ": " + reply.error());
        }
        if (reply->status >= 400 && reply->status <= 599) {
            return base::err(list.file + ": HTTP status " + std::to_string(reply->status));
        }
        const std::string text = base::utf16_to_utf8(base::utf8_to_utf16(reply->body));
        // An error or login page can arrive with a success status. Requiring one of these marks
        // keeps it from replacing a good list.
        if (text.find("[Adblock") == std::string::npos &&
            text.find("! Title") == std::string::npos) {
            return base::err(list.file + ": not a filter list");
        }
        // A new list replaces the old one whole, never half-written.
        if (auto written = base::write_file_atomic(dir / list.file, text); !written) {
            return base::err(written.error());
        }
    }
    // Only the "strict" level reads the files just written; at other levels the count returned
    // comes from the built-in lists alone, or is 0 for "off".
    rebuild_blocker(browser_settings().privacy.blocker);
    return blocker_rule_count();
}

}  // namespace

HostSet::HostSet(std::initializer_list<std::string_view> names) {
    add(std::vector<std::string>(names.begin(), names.end()));
}

// Rebuilds all arrays from the old and new names together, so the cost grows with the whole set.
// Callers should gather names and add them in one call.
void HostSet::add(const std::vector<std::string>& names) {
    if (names.empty()) {
        return;
    }
    struct Entry {
        uint64_t hash;
        std::string_view name;
    };
    std::vector<Entry> all;
    all.reserve(size() + names.size());
    for (size_t i = 0; i < size(); ++i) {
        all.push_back({hashes_[i], name_at(i)});
    }
    for (const std::string& n : names) {
        all.push_back({hash_of(n), n});
    }
    // Equal names have equal hashes, so ordering by hash and then name puts duplicates side by
    // side, which std::unique needs.
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.name < b.name;
    });
    all.erase(std::unique(all.begin(), all.end(),
                          [](const Entry& a, const Entry& b) { return a.name == b.name; }),
              all.end());
    size_t pool_size = 0;
    for (const Entry& e : all) {
        pool_size += e.name.size();
    }
    // ends_ stores 32-bit offsets into the pool, so a larger pool could not be addressed.
    if (pool_size > UINT32_MAX) {
        // Far beyond any filter list; the set keeps what it had.
        return;
    }
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> ends;
    std::string pool;
    hashes.reserve(all.size());
    ends.reserve(all.size());
    pool.reserve(pool_size);
    for (const Entry& e : all) {
        hashes.push_back(e.hash);
        pool += e.name;
        ends.push_back(static_cast<uint32_t>(pool.size()));
    }
    // About one or two hashes per run.
    const unsigned bits = static_cast<unsigned>(std::bit_width(all.size())) - 1;
    // Counts go one slot to the right, so the running sum turns them into start positions. With 5
    // names, bits is 2 and there are 4 runs; run sizes 2, 0, 1, 2 become 0, 2, 2, 3, 5, and run 3
    // spans 3 to 5.
    std::vector<uint32_t> runs((size_t{1} << bits) + 1, 0);
    for (uint64_t h : hashes) {
        ++runs[(bits == 0 ? 0 : h >> (64 - bits)) + 1];
    }
    for (size_t b = 1; b < runs.size(); ++b) {
        runs[b] += runs[b - 1];
    }
    // The views of all point into the old pool until here.
    hashes_ = std::move(hashes);
    ends_ = std::move(ends);
    pool_ = std::move(pool);
    runs_ = std::move(runs);
    bits_ = bits;
}

bool HostSet::contains(std::string_view name, uint64_t h) const {
    if (hashes_.empty()) {
        return false;
    }
    // With a single run bits_ is 0, and shifting a 64-bit value by 64 is undefined, hence the
    // separate case.
    const size_t run = bits_ == 0 ? 0 : h >> (64 - bits_);
    // Hashes are sorted within a run, so the scan can stop at the first larger one.
    for (size_t i = runs_[run], end = runs_[run + 1]; i < end && hashes_[i] <= h; ++i) {
        if (hashes_[i] == h && name_at(i) == name) {
            return true;
        }
    }
    return false;
}

size_t HostSet::bytes() const {
    return hashes_.capacity() * sizeof(uint64_t) + ends_.capacity() * sizeof(uint32_t) +
           pool_.capacity() + runs_.capacity() * sizeof(uint32_t);
}

// The views point into pool_, so they must not be used after a later add or once the set is gone.
std::vector<std::string_view> HostSet::names() const {
    std::vector<std::string_view> out;
    out.reserve(size());
    for (size_t i = 0; i < size(); ++i) {
        out.push_back(name_at(i));
    }
    return out;
}

// Names are unique in each set, so with equal sizes it is enough to check one direction.
bool HostSet::operator==(const HostSet& other) const {
    if (size() != other.size()) {
        return false;
    }
    for (size_t i = 0; i < size(); ++i) {
        if (!other.contains(name_at(i))) {
            return false;
        }
    }
    return true;
}

// Collects the hosts of the whole text before touching the sets, since each add sorts and rebuilds
// everything. A last line without a newline is parsed too. Hosts already in rules stay, so several
// lists can be parsed into one.
void parse_filter_list(std::string_view text, BlockerRules& rules) {
    ParsedHosts hosts;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view line =
            text.substr(start, nl == std::string_view::npos ? text.npos : nl - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        parse_line(line, hosts);
        if (nl == std::string_view::npos) {
            break;
        }
        start = nl + 1;
    }
    rules.blockHosts.add(hosts.block);
    rules.exceptionHosts.add(hosts.exception);
}

// A failure to create the folder is not reported here; it shows up when a caller reads or writes
// in it.
std::filesystem::path lists_dir() {
    auto dir = browser_data_dir() / "lists";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

BlockerRules build_rules(const std::string& level) {
    BlockerRules rules;
    if (level == "off") {
        return rules;
    }
    parse_filter_list(builtin_tracker_list(), rules);
    if (level != "basic") {
        parse_filter_list(builtin_ad_list(), rules);
    }
    if (level == "strict") {
        std::error_code ec;
        // The error-code forms do not throw on file-system errors. If the folder cannot be opened
        // or a step fails, the loop ends and the rules gathered so far are kept.
        for (std::filesystem::directory_iterator it(lists_dir(), ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->path().extension().string() != ".txt") {
                continue;
            }
            // The limit is 64 MiB. A file that cannot be read or is not valid UTF-8 is skipped
            // without affecting the others.
            auto bytes = base::read_regular_file(it->path(), 64u << 20);
            if (bytes && base::is_valid_utf8(*bytes)) {
                parse_filter_list(*bytes, rules);
            }
        }
    }
    return rules;
}

// The new set is built before the lock is taken, so lookups wait only for the pointer swap and not
// for parsing.
void rebuild_blocker(const std::string& level) {
    auto fresh = std::make_shared<const BlockerRules>(build_rules(level));
    std::shared_ptr<const BlockerRules> old;
    RuleCell& c = cell();
    {
        std::unique_lock hold(c.lock);
        old = std::move(c.rules);
        c.rules = std::move(fresh);
    }
    // The old set is freed here, outside the lock.
}

// Counts blocked hosts only; exceptions are left out.
uint64_t blocker_rule_count() {
    auto rules = stored_rules();
    return rules ? rules->blockHosts.size() : 0;
}

base::Json blocker_info() {
    const uint64_t rules = blocker_rule_count();
    auto updated = last_write_ms(lists_dir() / "easylist.txt");
    return base::Json{{"rules", rules},
                      {"listsUpdated", updated ? base::Json(*updated) : base::Json()}};
}

// "a.b.example.com" gives itself, "b.example.com" and "example.com"; "localhost" gives only
// itself. The views point into the caller's text.
std::vector<std::string_view> parent_domains(std::string_view host) {
    std::vector<std::string_view> out{host};
    while (true) {
        const size_t dot = host.find('.');
        if (dot == std::string_view::npos) {
            break;
        }
        host.remove_prefix(dot + 1);
        if (host.find('.') == std::string_view::npos) {
            break;
        }
        out.push_back(host);
    }
    return out;
}

// Entries must have exactly two labels: is_blocked_host_in looks up only the last name of its
// walk, so a three-label entry would never match.
const std::vector<std::string_view>& filter_service_allowlist() {
    static const std::vector<std::string_view> k_list = {
        "barracudanetworks.com",
        "bark.us",
        "blocksi.net",
        "cleanbrowsing.org",
        "contentkeeper.com",
        "cyberhound.com",
        "deledao.com",
        "dnsfilter.com",
        "familyzone.com",
        "forcepoint.net",
        "fortiguard.com",
        "gaggle.net",
        "goguardian.com",
        "hapara.com",
        "iboss.com",
        "ibosscloud.com",
        "imperosoftware.com",
        "lightspeedsystems.com",
        "linewize.io",
        "linewize.net",
        "mobileguardian.com",
        "netnanny.com",
        "netsupportsoftware.com",
        "netsweeper.com",
        "opendns.com",
        "qustodio.com",
        "securly.com",
        "smoothwall.com",
        "smoothwall.net",
        "umbrella.com",
        "webtitan.com",
        "zscaler.com",
        "zscaler.net",
        "zscalertwo.net",
    };
    return k_list;
}

bool is_blocked_host_in(const BlockerRules& rules, std::string_view request_host,
                        std::string_view page_host) {
    if (rules.blockHosts.empty()) {
        return false;
    }
    // The names of parent_domains, walked in place: the host, then each parent while the rest
    // still holds a dot. Each name is hashed once for both sets.
    std::optional<std::string_view> match;
    std::string_view name = request_host;
    for (;;) {
        const uint64_t h = HostSet::hash_of(name);
        // An exception at any level wins, so the walk goes on after a block match. With
        // "example.com" blocked and "cdn.example.com" excepted, "img.cdn.example.com" passes.
        if (rules.exceptionHosts.contains(name, h)) {
            return false;
        }
        // Keeps the first match, which is the most specific blocked name.
        if (!match && rules.blockHosts.contains(name, h)) {
            match = name;
        }
        const size_t dot = name.find('.');
        if (dot == std::string_view::npos) {
            break;
        }
        const std::string_view parent = name.substr(dot + 1);
        if (parent.find('.') == std::string_view::npos) {
            break;
        }
        name = parent;
    }
    if (!match) {
        return false;
    }
    // The allow-list holds two-label domains only, so only the last name walked can be one of
    // them; asked only of a request that would be blocked.
    static const std::unordered_set<std::string_view> allow(filter_service_allowlist().begin(),
                                                            filter_service_allowlist().end());
    if (allow.contains(name)) {
        return false;
    }
    if (page_host == *match || (page_host.size() > match->size() && page_host.ends_with(*match) &&
                                page_host[page_host.size() - match->size() - 1] == '.')) {
        return false;
    }
    return true;
}

// The local pointer holds the rule set for the whole lookup, even if a rebuild happens during it.
bool is_blocked_host(std::string_view request_host, std::string_view page_host) {
    auto rules = stored_rules();
    if (!rules) {
        return false;
    }
    return is_blocked_host_in(*rules, request_host, page_host);
}

RequestVerdict decide_request(const RequestFacts& facts, bool dnt, std::string_view own_origin) {
    RequestVerdict v;
    if (!facts.url.starts_with("https://") && !facts.url.starts_with("http://")) {
        return v;
    }
    if (!own_origin.empty() && origin_of(facts.url) == own_origin) {
        return v;
    }
    // Set before the blocker is checked, so the privacy headers do not depend on the blocker being
    // on.
    v.privacy_headers = dnt;
    if (!facts.blocker_on) {
        return v;
    }
    // Declared beside host so that it lives as long as the view.
    std::string storage;
    const std::string_view host = url_host_view(facts.url, storage);
    // Opening a listed host directly must work, so a document on the tab's or the navigation's own
    // host is let through. Other requests to that host still go to the rules.
    if (facts.document && (host == facts.tab_host || host == facts.nav_host)) {
        return v;
    }
    v.block = is_blocked_host(host, facts.tab_host);
    return v;
}

// Exactly 300 ms is still too soon: after an update at 1000, 1300 answers false and 1301 true.
bool count_sends_update(std::optional<int64_t> last_update_ms, int64_t now_ms) {
    return !last_update_ms || now_ms - *last_update_ms > 300;
}

void set_send_dnt(bool on) {
    g_send_dnt.store(on);
}

bool send_dnt() {
    return g_send_dnt.load();
}

// Returns the one shared object for changing in place; a change takes effect with the next
// download run.
ListDownload& list_download_settings() {
    static ListDownload d{{{"easylist.txt", "https://easylist.to/easylist/easylist.txt"},
                           {"easyprivacy.txt", "https://easylist.to/easylist/easyprivacy.txt"}}};
    return d;
}

namespace {
// Counts callers waiting on another call's download, not the call that performs it.
std::atomic<size_t> g_list_waiters{0};
}  // namespace

size_t filter_list_download_waiters() {
    return g_list_waiters.load();
}

// The first caller does the work on its own thread; callers arriving meanwhile share its result,
// errors included, so two runs never write the list files at once.
base::Result<uint64_t> download_filter_lists() {
    using Job = std::shared_future<base::Result<uint64_t>>;
    static std::mutex lock;
    static std::optional<Job> running;
    std::promise<base::Result<uint64_t>> promise;
    std::unique_lock hold(lock);
    if (running) {
        // An own copy of the future keeps the result reachable after the running call resets the
        // shared one.
        Job job = *running;
        // Waiting with the mutex held would stop further callers at the lock, before they could
        // join the wait.
        hold.unlock();
        ++g_list_waiters;
        base::Result<uint64_t> r = job.get();
        --g_list_waiters;
        return r;
    }
    // Set while the lock is still held, so the next caller cannot miss it and start a second run.
    running = promise.get_future().share();
    hold.unlock();
    base::Result<uint64_t> result = run_list_download();
    // The result is published before running is cleared, so a caller that arrives in between gets
    // it at once. After the reset, the next call downloads afresh.
    promise.set_value(result);
    hold.lock();
    running.reset();
    return result;
}

}  // namespace browser::data
