/*
 * Records page visits, keeps them oldest first in memory and answers searches and suggestions from
 * there. Changes are made under the state's lock and then only raise a dirty flag; a repeating
 * flush, or clear_history at once, writes a snapshot to history.json. The visit index serves
 * suggestions alone: it is told of added and retitled visits, and is dropped when visits are
 * deleted or loaded anew.
 */
#include "browser/data/history.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/threads.h"
#include "base/time.h"
#include "base/utf.h"
#include "browser/data/file_store.h"
#include "browser/data/text.h"
#include "browser/data/visit_index.h"

namespace browser::data {
namespace {

using base::codec::field;

Visit no_visit() {
    return {};
}

struct HistoryState {
    std::mutex lock;
    bool loaded = false;
    std::vector<Visit> visits;
    VisitIndex index;  // follows visits once the first suggestion builds it
};

HistoryState& state() {
    static HistoryState s;
    return s;
}

// Raised after a change and lowered before the snapshot. A change made during a flush is therefore
// either in the snapshot or leaves the flag up for the next one.
std::atomic<bool> g_dirty{false};
// Taken before the history lock in flush_history; code that holds the history lock must not take
// it.
std::mutex g_write_lock;

void mark_dirty() {
    g_dirty.store(true);
}

// History lock held.
void ensure_loaded(HistoryState& s) {
    if (s.loaded) {
        return;
    }
    s.loaded = true;
    s.visits.clear();
    if (auto text = read_list_file("history")) {
        if (auto decoded = visits_from_text(*text)) {
            s.visits = std::move(*decoded);
        } else {
            keep_bad_file("history");
        }
    }
    // Whatever the index held came from the former visits, so it is dropped; the next suggestion
    // builds it from the new ones.
    s.index.forget();
}

}  // namespace

const base::codec::Table& codec_table(const Visit*) {
    // All fields are required, unlike in the download table: a visit without its time is not given
    // a default one.
    static const base::codec::Table t = base::codec::table<Visit>(
        "Visit", no_visit,
        {field<&Visit::url>("url"), field<&Visit::title>("title"), field<&Visit::t>("t")},
        {.all_required = true});
    return t;
}

base::Result<std::vector<Visit>> visits_from_text(std::string_view text) {
    return base::codec::read_list_text<Visit>(text);
}

std::string visits_file_text(const std::vector<Visit>& visits) {
    std::string out = "[";
    for (const Visit& v : visits) {
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"t\":" + std::to_string(v.t) + ",\"title\":";
        base::codec::append_json_string(out, v.title);
        out += ",\"url\":";
        base::codec::append_json_string(out, v.url);
        out += '}';
    }
    return out + "]";
}

bool is_history_url(std::string_view url) {
    // The comparison is case-sensitive, and addresses of other kinds, such as about: pages, never
    // enter the history.
    return url.starts_with("http://") || url.starts_with("https://") || url.starts_with("file:");
}

void record_visit(const std::string& url, const std::string& title) {
    record_visit_at(url, title, static_cast<uint64_t>(base::now_ms()));
}

void record_visit_at(const std::string& url, const std::string& title, uint64_t now) {
    if (!is_history_url(url)) {
        return;
    }
    {
        HistoryState& s = state();
        std::lock_guard hold(s.lock);
        ensure_loaded(s);
        // The same page again within a minute refreshes the last visit: after t 100000, 159999
        // still merges and 160000 adds a new one. If the clock went back, the unsigned difference
        // wraps to a huge number and a new visit is added.
        if (!s.visits.empty() && s.visits.back().url == url && now - s.visits.back().t <= 59'999) {
            s.visits.back().t = now;
            // A repeat without a title keeps the title already known.
            if (!title.empty()) {
                s.visits.back().title = title;
                s.index.retitled(s.visits, s.visits.size() - 1);
            }
        } else {
            s.visits.push_back({url, title, now});
            s.index.added(s.visits);
            if (s.visits.size() > k_history_cap) {
                // Removes the whole surplus from the oldest end, so an overlong list read from the
                // file is cut to the cap by the first visit added.
                s.visits.erase(s.visits.begin(),
                               s.visits.begin() +
                                   static_cast<std::ptrdiff_t>(s.visits.size() - k_history_cap));
            }
        }
    }
    mark_dirty();
}

void update_visit_title(const std::string& url, const std::string& title) {
    if (title.empty() || !is_history_url(url)) {
        return;
    }
    {
        HistoryState& s = state();
        std::lock_guard hold(s.lock);
        ensure_loaded(s);
        // Only the newest 30 visits are looked at, from the back, and only the first match is
        // renamed; older visits to the same page keep their titles.
        const size_t n = std::min<size_t>(30, s.visits.size());
        for (size_t i = 0; i < n; ++i) {
            Visit& v = s.visits[s.visits.size() - 1 - i];
            if (v.url == url) {
                v.title = title;
                s.index.retitled(s.visits, s.visits.size() - 1 - i);
                break;
            }
        }
    }
    mark_dirty();
}

void history_delete(const std::string& url) {
    {
        HistoryState& s = state();
        std::lock_guard hold(s.lock);
        ensure_loaded(s);
        // The index is dropped only if something was removed, which spares a rebuild when the
        // address was unknown.
        if (std::erase_if(s.visits, [&](const Visit& v) { return v.url == url; }) > 0) {
            s.index.forget();
        }
    }
    mark_dirty();
}

base::Status clear_history() {
    {
        HistoryState& s = state();
        std::lock_guard hold(s.lock);
        // Loading before clearing matters: with loaded still false, the flush below would read the
        // old file back in and write those visits out again.
        ensure_loaded(s);
        s.visits.clear();
        s.index.forget();
    }
    mark_dirty();
    // Writes now instead of waiting for the timer, so the caller learns whether the file was
    // really emptied.
    return flush_history();
}

base::Status flush_history() {
    if (!g_dirty.exchange(false)) {
        return {};
    }
    // The write lock spans the snapshot and the write: two flushes land in snapshot order.
    std::lock_guard write(g_write_lock);
    std::string text;
    {
        HistoryState& s = state();
        std::lock_guard hold(s.lock);
        ensure_loaded(s);
        text = visits_file_text(s.visits);
    }
    base::Status written = write_key_text("history", text);
    if (!written) {
        // Not lost: the next flush, or the quit, tries again.
        mark_dirty();
    }
    return written;
}

void start_history_flush() {
    base::run_every(5000, [] { (void)flush_history(); });
}

std::vector<Visit> history_search(std::string_view q, uint64_t limit,
                                  std::optional<uint64_t> before) {
    const std::vector<std::string> words = split_words(base::to_lower(q));
    std::vector<Visit> out;
    if (limit == 0) {
        return out;
    }
    HistoryState& s = state();
    std::lock_guard hold(s.lock);
    ensure_loaded(s);
    std::string hay;
    for (auto it = s.visits.rbegin(); it != s.visits.rend(); ++it) {
        // The walk goes from new to old, so visits at or after the bound come first and are
        // skipped, not taken as the end. With before at 500, visits at 700 and 500 are passed over
        // and one at 300 is kept.
        if (before && it->t >= *before) {
            continue;
        }
        if (!words.empty()) {
            // Each word must occur somewhere in title or address, in any order. The blank between
            // them stops a word from matching across the seam.
            hay = base::to_lower(it->title + " " + it->url);
            if (!std::all_of(words.begin(), words.end(), [&](const std::string& w) {
                    return hay.find(w) != std::string::npos;
                })) {
                continue;
            }
        }
        out.push_back(*it);
        if (out.size() >= limit) {
            break;
        }
    }
    return out;
}

// Keys come as url, title, t, while the file has them sorted; the two writers are not
// interchangeable.
std::string visits_answer_text(const std::vector<Visit>& visits) {
    std::string out = "[";
    for (const Visit& v : visits) {
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"url\":";
        base::codec::append_json_string(out, v.url);
        out += ",\"title\":";
        base::codec::append_json_string(out, v.title);
        out += ",\"t\":" + std::to_string(v.t) + "}";
    }
    return out + "]";
}

std::vector<Suggestion> suggest(std::string_view q) {
    return suggest_at(q, static_cast<uint64_t>(base::now_ms()));
}

std::vector<Suggestion> suggest_at(std::string_view q, uint64_t now) {
    const std::string query = base::to_lower(trim_unicode(q));
    // A blank query ends here, before the history is loaded or the index built.
    if (query.empty()) {
        return {};
    }
    HistoryState& s = state();
    std::lock_guard hold(s.lock);
    ensure_loaded(s);
    // Built under the same lock that guards the visits, so the index and the list it is used with
    // cannot drift apart in between.
    s.index.build_once(s.visits);
    return s.index.suggest(s.visits, query, now);
}

std::string suggestions_answer_text(const std::vector<Suggestion>& list) {
    std::string out = "[";
    for (const Suggestion& s : list) {
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"title\":";
        base::codec::append_json_string(out, s.title);
        out += ",\"url\":";
        base::codec::append_json_string(out, s.url);
        out += '}';
    }
    return out + "]";
}

void forget_history() {
    HistoryState& s = state();
    std::lock_guard hold(s.lock);
    s.loaded = false;
    s.visits.clear();
    s.index.forget();
    // Visits not yet saved are dropped as well: with the flag down no flush writes, and the next
    // use reads the file afresh.
    g_dirty.store(false);
}

}  // namespace browser::data
