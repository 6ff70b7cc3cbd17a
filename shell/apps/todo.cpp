/*
 * Keeps the to-do list as one JSON array on disk. Reading is all or nothing: one bad record makes
 * the whole list read as empty. Saving cleans and caps the records, lays the array out by hand
 * and, under a lock, checks the old file with the same parser that loading uses, replaces it and
 * announces what was kept. Callers get that kept list back, which can be shorter than the one they
 * passed.
 */
#include "shell/apps/todo.h"

#include <mutex>

#include "base/file.h"
#include "base/json.h"
#include "base/utf.h"
#include "shell/apps/store.h"
#include "shell/settings/data_dir.h"

namespace shell::apps {
namespace {

using base::codec::field;

constexpr size_t k_max_items = 200;
constexpr size_t k_max_text = 200;

Todo empty_todo() {
    return {};
}

std::mutex g_save_lock;

std::optional<std::vector<Todo>> parse_todos(std::string_view text) {
    auto parsed = base::parse_file_json(text, base::RepeatedKeys::refused);
    if (!parsed || !parsed->is_array()) {
        return std::nullopt;
    }
    // One element that is no object, as in [{}, 3], refuses the whole text before decoding starts.
    for (const auto& item : *parsed) {
        if (!item.is_object()) {
            return std::nullopt;
        }
    }
    auto list = base::codec::decode_value_list<Todo>(*parsed);
    if (!list) {
        return std::nullopt;
    }
    for (const Todo& t : *list) {
        if (t.id < 0) {
            return std::nullopt;
        }
    }
    return std::move(list.value());
}

bool todos_text_reads(std::string_view text) {
    return parse_todos(text).has_value();
}

}  // namespace

const base::codec::Table& codec_table(const Todo*) {
    static const base::codec::Table t = base::codec::table<Todo>(
        "Todo", &empty_todo,
        {field<&Todo::id>("id"), field<&Todo::text>("text"), field<&Todo::done>("done")},
        {.objects_only = true});
    return t;
}

std::filesystem::path todo_path() {
    return settings::data_dir() / "todo.json";
}

std::vector<Todo> load_todos() {
    if (auto text = read_text_file(todo_path())) {
        if (auto list = parse_todos(*text)) {
            return std::move(*list);
        }
    }
    return {};
}

std::string todos_json(const std::vector<Todo>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) {
            out += ',';
        }
        out += base::codec::write_text(items[i], base::codec::Layout::Compact);
    }
    return out + "]";
}

base::Result<std::vector<Todo>> save_todos(fw::App& app, const std::vector<Todo>& items) {
    std::vector<Todo> kept;
    for (const Todo& t : items) {
        std::string text = base::utf8_prefix(trim_space(t.text), k_max_text);
        if (text.empty()) {
            continue;
        }
        kept.push_back({t.id, std::move(text), t.done});
        // The limit counts kept records, so blank ones use none of it; once the 200th is kept,
        // later items are dropped.
        if (kept.size() == k_max_items) {
            break;
        }
    }
    std::string file = "[";
    for (size_t i = 0; i < kept.size(); ++i) {
        file += i ? ",\n  " : "\n  ";
        std::string one = base::codec::write_text(kept[i], base::codec::Layout::Pretty);
        // The record's own lines, one level deeper inside the array.
        for (size_t at = one.find('\n'); at != std::string::npos; at = one.find('\n', at + 1)) {
            one.insert(at + 1, "  ");
        }
        file += one;
    }
    file += kept.empty() ? "]" : "\n]";
    const auto path = todo_path();
    // Savers share one temporary name, so they must take turns. The old file is checked before the
    // write replaces it, and sending under the lock keeps the announcements in the order of the
    // writes.
    std::lock_guard g(g_save_lock);
    keep_unreadable_file(path, &todos_text_reads);
    auto tmp = path;
    tmp.replace_extension("part");
    if (auto written = base::write_file_atomic_through(path, file, tmp); !written) {
        return base::err(written.error());
    }
    app.emit_json_text("todo://changed", todos_json(kept));
    return kept;
}

}  // namespace shell::apps
