#pragma once
// The visit list: recorded by the tabs, searched by the history view, ranked for the address
// bar, written to history.json by a flush at most every 5 seconds, on clearing and on quitting.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec.h"
#include "base/result.h"

namespace browser::data {

struct Visit {
    std::string url;
    std::string title;
    uint64_t t = 0;
};
const base::codec::Table& codec_table(const Visit*);

inline constexpr size_t k_history_cap = 20'000;

// The strict reading of history.json: an array of {url, title, t} objects or [url, title, t]
// arrays; a repeated key, a missing one, a wrong kind or a length other than three fails it all.
base::Result<std::vector<Visit>> visits_from_text(std::string_view text);
// The file form: objects with t, title, url.
std::string visits_file_text(const std::vector<Visit>& visits);

// http://, https:// and file: addresses, case-sensitive.
bool is_history_url(std::string_view url);

void record_visit(const std::string& url, const std::string& title);
void record_visit_at(const std::string& url, const std::string& title, uint64_t now);
void update_visit_title(const std::string& url, const std::string& title);
void history_delete(const std::string& url);
base::Status clear_history();
// Writes the list when it changed; a failed write leaves it marked changed for the next flush.
base::Status flush_history();
// The flush every 5 seconds, on the timer service.
void start_history_flush();

// Newest first, every word of q in the lower-cased "title url"; at most limit visits, each older
// than before when given. JSON text with url, title, t.
std::vector<Visit> history_search(std::string_view q, uint64_t limit,
                                  std::optional<uint64_t> before);
std::string visits_answer_text(const std::vector<Visit>& visits);

struct Suggestion {
    std::string title;
    std::string url;
};
std::vector<Suggestion> suggest(std::string_view q);
std::vector<Suggestion> suggest_at(std::string_view q, uint64_t now);
std::string suggestions_answer_text(const std::vector<Suggestion>& list);

// Drops the list and the changed flag, so the next use loads history.json again (tests).
void forget_history();

}  // namespace browser::data
