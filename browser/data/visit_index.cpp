/*
 * Ranks address-bar suggestions by going from query to text ids, from ids to visit numbers (seqs),
 * and from those to places in the caller's visit list. Each pushed visit takes the next seq, so
 * place k of the window holds seq first_seq() + k and matches visits[visits.size() -
 * window_.size() + k]. That link holds only while every change to the list reaches the index
 * through added, retitled or forget. Text ids are not reused: a dropped text leaves its id in the
 * piece lists, where containing skips it until added rebuilds the whole index.
 */
#include "browser/data/visit_index.h"

#include <algorithm>
#include <bit>

#include "base/utf.h"

namespace browser::data {
namespace {

// With a smaller cap the window could outgrow the list, and visits.size() - window_.size() in
// retitled and suggest would wrap around.
static_assert(k_history_cap >= k_suggest_window,
              "the cap drops only visits that have left the suggestion window");

// The three bytes from at, as one number.
uint32_t piece(std::string_view s, size_t at) {
    // Needs at + 3 <= s.size(). The casts through unsigned char keep bytes from 0x80 up from
    // sign-extending over the others: "abc" gives 0x616263.
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2]));
}

// Gives an index from 0 to 255 for bytes_ and seen, where a plain char could be negative.
unsigned char byte_at(std::string_view s, size_t at) {
    return static_cast<unsigned char>(s[at]);
}

}  // namespace

std::string short_address(std::string_view url) {
    while (url.starts_with("https://")) {
        url.remove_prefix(8);
    }
    while (url.starts_with("http://")) {
        url.remove_prefix(7);
    }
    while (url.starts_with("www.")) {
        url.remove_prefix(4);
    }
    return base::to_lower(url);
}

void TextIndex::expect(size_t texts) {
    texts_.reserve(texts);
    by_key_.reserve(texts);
    // Distinct pieces grow slower than texts: a short history still meets most letters and pairs.
    pieces_.reserve(std::min<size_t>(texts * 8, 1 << 16));
}

// Keeps seqs ascending, as the binary search in remove needs. A new visit has the highest seq and
// goes at the end; a retitled older visit may belong in the middle.
void TextIndex::add_seq(uint32_t id, uint64_t seq) {
    std::vector<uint64_t>& seqs = texts_[id].seqs;
    if (seqs.empty() || seqs.back() < seq) {
        seqs.push_back(seq);
    } else {
        seqs.insert(std::upper_bound(seqs.begin(), seqs.end(), seq), seq);
    }
}

// The id is the text's index in texts_, so the push_back at the end must match the size read here.
// Ids only grow, which keeps each byte and piece list ascending without sorting.
uint32_t TextIndex::add_new(std::string key, std::string text, uint64_t seq) {
    const auto id = static_cast<uint32_t>(texts_.size());
    auto node = by_key_.emplace(std::move(key), id).first;
    std::vector<uint32_t>& pieces = scratch_;
    pieces.clear();
    const std::string_view view = text;
    bool seen[256] = {};
    for (size_t i = 0; i < view.size(); ++i) {
        // An id goes on a byte's list once, however often the byte occurs, so containing returns
        // no duplicates.
        if (!seen[byte_at(view, i)]) {
            seen[byte_at(view, i)] = true;
            bytes_[byte_at(view, i)].push_back(id);
        }
        if (i + 3 <= view.size()) {
            pieces.push_back(piece(view, i));
        }
    }
    // Repeated pieces are dropped for the same reason: "banana" gives ban, ana, nan, ana, of which
    // three are kept.
    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    for (uint32_t p : pieces) {
        pieces_[p].push_back(id);
    }
    // The move comes last because view reads text until here.
    texts_.push_back({std::move(text), {seq}, &node->first});
    return id;
}

// A seq that id doesn't carry changes nothing. When the last seq goes, the null key marks the id
// as dropped, and the same key added later gets a new id.
void TextIndex::remove(uint32_t id, uint64_t seq) {
    Text& t = texts_[id];
    auto at = std::lower_bound(t.seqs.begin(), t.seqs.end(), seq);
    if (at == t.seqs.end() || *at != seq) {
        return;
    }
    t.seqs.erase(at);
    if (!t.seqs.empty()) {
        return;
    }
    // The lookup ends before the erase destroys the node that *t.key lives in.
    by_key_.erase(by_key_.find(*t.key));
    t.key = nullptr;
    // Swapping with an empty string frees the memory at once; clear() could keep the capacity.
    std::string().swap(t.text);
    std::vector<uint64_t>().swap(t.seqs);
    ++dropped_;
}

std::vector<uint32_t> TextIndex::containing(std::string_view query) const {
    // The shortest list of a piece of the query: the rarer of its bytes when it is shorter than
    // three, else the rarest of its three-byte pieces. Every text holding the query is on it.
    const std::vector<uint32_t>* best = nullptr;
    if (query.size() < 3) {
        for (size_t i = 0; i < query.size(); ++i) {
            const std::vector<uint32_t>& list = bytes_[byte_at(query, i)];
            if (!best || list.size() < best->size()) {
                best = &list;
            }
        }
    }
    for (size_t i = 0; i + 3 <= query.size(); ++i) {
        auto it = pieces_.find(piece(query, i));
        // Each indexed text listed all its pieces, so a piece without a list means no text can
        // hold the query.
        if (it == pieces_.end()) {
            return {};
        }
        if (!best || it->second.size() < best->size()) {
            best = &it->second;
        }
    }
    std::vector<uint32_t> out;
    if (!best) {
        return out;
    }
    out.reserve(best->size());
    for (uint32_t id : *best) {
        const Text& t = texts_[id];
        // Being on the list proves just one piece: for "abcd", a text "abcx" may be listed under
        // "abc" and fails here.
        if (t.key && t.text.find(query) != std::string::npos) {
            out.push_back(id);
        }
    }
    return out;
}

void VisitIndex::push(const Visit& v) {
    const uint64_t seq = next_seq_++;
    Ids ids;
    ids.url = urls_.add(v.url, seq, [&] { return short_address(v.url); });
    if (!v.title.empty()) {
        std::string lower = base::to_lower(v.title);
        // The lambda must copy lower, not move it, because add still reads its key from the same
        // string.
        ids.title = titles_.add(lower, seq, [&] { return lower; });
    }
    window_.push_back(ids);
    if (window_.size() > k_suggest_window) {
        const Ids old = window_.front();
        // Read before pop_front, which would shift it by one: after 8001 pushes it is 8001 - 8001
        // = 0, the seq of the front visit.
        const uint64_t old_seq = first_seq();
        urls_.remove(old.url, old_seq);
        if (old.title != TextIndex::k_none) {
            titles_.remove(old.title, old_seq);
        }
        window_.pop_front();
    }
}

void VisitIndex::rebuild(const std::vector<Visit>& visits) {
    *this = VisitIndex();
    urls_.expect(std::min(k_suggest_window, visits.size()));
    titles_.expect(std::min(k_suggest_window, visits.size()));
    for (size_t i = visits.size() - std::min(k_suggest_window, visits.size()); i < visits.size();
         ++i) {
        push(visits[i]);
    }
    // push doesn't look at built_, so it can be set once the window is filled.
    built_ = true;
}

// Call it after the visit is appended. An unbuilt index ignores it, since build_once will read the
// whole list anyway.
void VisitIndex::added(const std::vector<Visit>& visits) {
    if (!built_) {
        return;
    }
    push(visits.back());
    if (urls_.worth_rebuilding() || titles_.worth_rebuilding()) {
        rebuild(visits);
    }
}

void VisitIndex::retitled(const std::vector<Visit>& visits, size_t at) {
    if (!built_) {
        return;
    }
    const size_t start = visits.size() - window_.size();
    if (at < start) {
        return;
    }
    const size_t k = at - start;
    const uint64_t seq = first_seq() + k;
    Ids& ids = window_[k];
    std::string lower = base::to_lower(visits[at].title);
    if (ids.title != TextIndex::k_none) {
        // A change of case alone needs no work: suggest takes the title it shows from visits.
        if (titles_.text(ids.title) == lower) {
            return;
        }
        // The old title gives up this seq before the new one takes it. An empty new title leaves
        // k_none, so the visit is then found by its url alone.
        titles_.remove(ids.title, seq);
        ids.title = TextIndex::k_none;
    }
    if (!lower.empty()) {
        ids.title = titles_.add(lower, seq, [&] { return lower; });
    }
}

std::vector<Suggestion> VisitIndex::suggest(const std::vector<Visit>& visits,
                                            const std::string& query, uint64_t now) const {
    // The counted visits, marked by their place in the window, then walked newest first as the
    // plain pass over the window would meet them.
    const size_t width = window_.size();
    const size_t start = visits.size() - width;
    const uint64_t first = first_seq();
    std::vector<uint64_t> marks((width + 63) / 64, 0);
    const auto mark = [&](const std::vector<uint64_t>& seqs) {
        for (uint64_t seq : seqs) {
            const uint64_t k = seq - first;
            marks[k / 64] |= uint64_t{1} << (k % 64);
        }
    };
    // Per url: 0 no match, 1 the short address holds the query, 2 it begins with it.
    std::vector<char> url_match(urls_.id_count(), 0);
    // Both tables are indexed by text id, so they cover dropped ids too.
    std::vector<char> title_match(titles_.id_count(), 0);
    const std::vector<uint32_t> url_hits = urls_.containing(query);
    const std::vector<uint32_t> title_hits = titles_.containing(query);
    size_t counted = 0;
    for (uint32_t id : url_hits) {
        url_match[id] = urls_.text(id).starts_with(query) ? 2 : 1;
        counted += urls_.seqs(id).size();
    }
    for (uint32_t id : title_hits) {
        title_match[id] = 1;
        counted += titles_.seqs(id).size();
    }
    // A visit matching by url and by title is counted twice, which affects just this choice of
    // method. With 8000 visits, a count of 1999 marks from the lists and 2000 takes the pass; both
    // set the same bits.
    if (counted * 4 < width) {
        for (uint32_t id : url_hits) {
            mark(urls_.seqs(id));
        }
        for (uint32_t id : title_hits) {
            mark(titles_.seqs(id));
        }
    } else {
        // Most of the window counts: one pass over its ids beats a visit list per text.
        size_t k = 0;
        for (const Ids& ids : window_) {
            if (url_match[ids.url] != 0 ||
                (ids.title != TextIndex::k_none && title_match[ids.title] != 0)) {
                marks[k / 64] |= uint64_t{1} << (k % 64);
            }
            ++k;
        }
    }
    struct Entry {
        const Visit* visit;  // the newest counted visit of the url
        double score = 0;
        double key = 0;
    };
    std::vector<Entry> entries;
    entries.reserve(width);
    std::vector<uint32_t> entry_of(urls_.id_count(), TextIndex::k_none);
    // Words and bits go from high to low, so the first visit met for a url is its newest, the one
    // its entry keeps.
    for (size_t word = marks.size(); word-- > 0;) {
        for (uint64_t bits = marks[word]; bits != 0;) {
            const int top = 63 - std::countl_zero(bits);
            bits &= ~(uint64_t{1} << top);
            const size_t k = word * 64 + static_cast<size_t>(top);
            const Visit& v = visits[start + k];
            const uint32_t url = window_[k].url;
            // A visit dated after now counts as age zero; the unsigned subtraction would otherwise
            // wrap to a huge age.
            const double age = v.t > now ? 0.0 : static_cast<double>(now - v.t);
            // Age in milliseconds becomes weeks: a visit from now weighs 1, from 7 days ago 0.5,
            // from 21 days ago 0.25. A url's score sums its visits, each gaining 1.5 when the
            // short address begins with the query.
            double weight = 1.0 / (age / 86'400'000.0 / 7.0 + 1.0);
            if (url_match[url] == 2) {
                weight += 1.5;
            }
            if (entry_of[url] == TextIndex::k_none) {
                entry_of[url] = static_cast<uint32_t>(entries.size());
                entries.push_back({&v, 0, 0});
            }
            entries[entry_of[url]].score += weight;
        }
    }
    // The first six of a stable sort by key, highest first: equal keys keep the order in which
    // the walk met their urls.
    for (Entry& e : entries) {
        // Long urls rank lower: 50 bytes cost 0.5, as much as one week-old visit adds.
        e.key = e.score - 0.01 * static_cast<double>(e.visit->url.size());
    }
    const size_t shown = std::min<size_t>(6, entries.size());
    std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(shown),
                      entries.end(), [&](const Entry& a, const Entry& b) {
                          // partial_sort promises no order for ties. Both pointers lead into
                          // visits, so the higher one is the later visit, which the walk met
                          // first.
                          return a.key != b.key ? a.key > b.key : a.visit > b.visit;
                      });
    std::vector<Suggestion> out;
    for (size_t i = 0; i < shown; ++i) {
        out.push_back({entries[i].visit->title, entries[i].visit->url});
    }
    return out;
}

}  // namespace browser::data
