#pragma once
// The address bar's index of the visit list: the newest k_suggest_window visits, each found by
// what its short address and its title contain, so a keystroke looks only at the visits that
// match instead of lower-casing every one of them.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "browser/data/history.h"

namespace browser::data {

inline constexpr size_t k_suggest_window = 8000;

// The url without its leading "https://", then "http://", then "www." (each repeatedly), lower-
// cased.
std::string short_address(std::string_view url);

// Distinct lower-cased texts, each with the window visits that carry it (oldest first), found by
// the bytes and the three-byte pieces they contain.
class TextIndex {
  public:
    static constexpr uint32_t k_none = UINT32_MAX;

    // The text's id for key (made by make_text when key is new), with seq added to its visits.
    template <class MakeText>
    uint32_t add(std::string_view key, uint64_t seq, MakeText&& make_text) {
        if (auto it = by_key_.find(key); it != by_key_.end()) {
            add_seq(it->second, seq);
            return it->second;
        }
        return add_new(std::string(key), make_text(), seq);
    }
    // Takes seq from id's visits; a text left without visits is dropped.
    void remove(uint32_t id, uint64_t seq);
    // Room for about this many texts.
    void expect(size_t texts);
    // The ids of the texts that contain query (non-empty), ascending.
    std::vector<uint32_t> containing(std::string_view query) const;

    const std::string& text(uint32_t id) const { return texts_[id].text; }
    const std::vector<uint64_t>& seqs(uint32_t id) const { return texts_[id].seqs; }
    size_t id_count() const { return texts_.size(); }
    // Dropped texts still named by the piece lists; the index is rebuilt once they outweigh the
    // live ones.
    bool worth_rebuilding() const { return dropped_ > 4096 && dropped_ > by_key_.size(); }

  private:
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Text {
        std::string text;
        std::vector<uint64_t> seqs;
        const std::string* key = nullptr;  // in by_key_, whose nodes stay put
    };

    void add_seq(uint32_t id, uint64_t seq);
    uint32_t add_new(std::string key, std::string text, uint64_t seq);

    std::vector<Text> texts_;
    std::unordered_map<std::string, uint32_t, KeyHash, std::equal_to<>> by_key_;
    std::array<std::vector<uint32_t>, 256> bytes_;
    std::unordered_map<uint32_t, std::vector<uint32_t>> pieces_;  // three bytes each
    std::vector<uint32_t> scratch_;
    size_t dropped_ = 0;
};

class VisitIndex {
  public:
    // Built on first use: loading the list, deleting from it or clearing it only drops the index,
    // so neither the start nor those rarer changes pay for it.
    void build_once(const std::vector<Visit>& visits) {
        if (!built_) {
            rebuild(visits);
        }
    }
    void forget() { *this = VisitIndex(); }
    // The list just gained visits.back().
    void added(const std::vector<Visit>& visits);
    // visits[at] got a new title.
    void retitled(const std::vector<Visit>& visits, size_t at);

    // The ranked suggestions for query (trimmed, lower-cased, non-empty) over visits, which the
    // index follows; built_once first.
    std::vector<Suggestion> suggest(const std::vector<Visit>& visits, const std::string& query,
                                    uint64_t now) const;

  private:
    struct Ids {
        uint32_t url = TextIndex::k_none;
        uint32_t title = TextIndex::k_none;
    };

    // Forgets everything and indexes the newest visits of the list.
    void rebuild(const std::vector<Visit>& visits);
    void push(const Visit& v);
    // The seq of the window's first visit.
    uint64_t first_seq() const { return next_seq_ - window_.size(); }

    TextIndex urls_;          // keyed by the full url, holding its short address
    TextIndex titles_;        // keyed and holding the lower-cased title; empty titles left out
    std::deque<Ids> window_;  // the newest visits, oldest first
    uint64_t next_seq_ = 0;
    bool built_ = false;
};

}  // namespace browser::data
