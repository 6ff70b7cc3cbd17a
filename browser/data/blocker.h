#pragma once
// The ad and tracker blocker: whole-host filter rules, the process-wide rule set for the chosen
// level, the host decision every request of a tab goes through, and the download of EasyList and
// EasyPrivacy into the lists folder.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace browser::data {

// A set of host names kept flat: the 64-bit hashes sorted, a directory from the top bits of a hash
// to its run of the array, and the names themselves in one pool in the same order, so a hash hit
// is confirmed on the exact name and two names sharing a hash are both kept.
class HostSet {
  public:
    HostSet() = default;
    HostSet(std::initializer_list<std::string_view> names);

    // Adds the names as given (the parser lower-cases them); a name already held is kept once.
    void add(const std::vector<std::string>& names);
    bool contains(std::string_view name) const { return contains(name, hash_of(name)); }
    // The same with the name's hash already worked out, for a name asked of more than one set.
    bool contains(std::string_view name, uint64_t hash) const;
    static uint64_t hash_of(std::string_view name) { return std::hash<std::string_view>{}(name); }
    size_t size() const { return hashes_.size(); }
    bool empty() const { return hashes_.empty(); }
    // The heap bytes the set holds.
    size_t bytes() const;
    // Every name once, in no particular order.
    std::vector<std::string_view> names() const;
    bool operator==(const HostSet& other) const;

  private:
    std::string_view name_at(size_t i) const {
        const size_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(pool_).substr(start, ends_[i] - start);
    }

    std::vector<uint64_t> hashes_;
    std::vector<uint32_t> ends_;  // where each name ends in pool_
    std::string pool_;
    std::vector<uint32_t> runs_;  // runs_[b]..runs_[b + 1]: the hashes whose top bits are b
    unsigned bits_ = 0;
};

struct BlockerRules {
    HostSet blockHosts;
    HostSet exceptionHosts;
};

// Adds the hosts of the whole-host rules of one list ("||host^", "@@||host^", options that do
// not narrow the rule); every other line is skipped.
void parse_filter_list(std::string_view text, BlockerRules& rules);

std::string_view builtin_tracker_list();
std::string_view builtin_ad_list();

// "lists" in the browser's data folder, created on every call.
std::filesystem::path lists_dir();

// The rules for "off", "basic", "balanced" (and any other text) or "strict" (the ".txt" files of
// the lists folder besides), swapped in whole.
BlockerRules build_rules(const std::string& level);
void rebuild_blocker(const std::string& level);
uint64_t blocker_rule_count();
// {rules, listsUpdated}: the count and the last-write time of easylist.txt (ms, or null).
base::Json blocker_info();

// The host, then each parent domain while the rest still holds a ".".
std::vector<std::string_view> parent_domains(std::string_view host);
// The web-filtering, monitoring and classroom services whose domains are never blocked.
const std::vector<std::string_view>& filter_service_allowlist();
// Whether a request to request_host from a page on page_host is blocked by the stored rules.
bool is_blocked_host(std::string_view request_host, std::string_view page_host);
// The same decision on a given rule set (the benchmark's and the tests' entry).
bool is_blocked_host_in(const BlockerRules& rules, std::string_view request_host,
                        std::string_view page_host);

// What the request filter does with one request of a tab.
struct RequestFacts {
    std::string_view url;
    bool document = false;  // a main- or sub-frame document
    std::string_view tab_host;
    std::string_view nav_host;
    bool blocker_on = false;
};
struct RequestVerdict {
    bool privacy_headers = false;  // DNT: 1 and Sec-GPC: 1
    bool block = false;
};
// own_origin: the program's own pages, left alone (compared as a whole origin).
RequestVerdict decide_request(const RequestFacts& facts, bool send_dnt,
                              std::string_view own_origin);
// Whether a blocked request sends the tab's update now: none sent yet, or more than 300 ms ago.
bool count_sends_update(std::optional<int64_t> last_update_ms, int64_t now_ms);

void set_send_dnt(bool on);
bool send_dnt();

// Where the lists come from and how long a request may take; tests point them at loopback.
struct ListSource {
    std::string file;
    std::string url;
};
struct ListDownload {
    std::vector<ListSource> lists;
    int64_t timeout_ms = 40'000;
};
ListDownload& list_download_settings();
// Fetches both lists into the lists folder, then rebuilds with the stored level; the new count.
// A second call while one runs waits for it and answers its result.
base::Result<uint64_t> download_filter_lists();
// How many calls wait for the download that runs.
size_t filter_list_download_waiters();

}  // namespace browser::data
