/*
 * Turns the page build's view table into routing rules and answers whether the view behind a
 * window label is there. Parsing checks the members it needs before copying them, so a caller gets
 * either a whole table or an error text. The check against the app fetches and parses the embedded
 * table, then hands it to the check against a table, which routes the label and searches the list
 * of views.
 */
#include "shell/surface/views.h"

#include <algorithm>

#include "base/json.h"
#include "base/unbuilt.h"
#include "framework/app.h"

namespace shell::surface {
namespace {

base::Err bad_table(std::string_view why) {
    return base::err("The page's view table " + std::string(k_view_table_key) + " " +
                     std::string(why) + ".");
}

// An empty array passes, since all_of holds for no elements.
bool all_text(const base::Json& list) {
    return list.is_array() &&
           std::all_of(list.begin(), list.end(), [](const auto& v) { return v.is_string(); });
}

bool text_values(const base::Json& map) {
    return map.is_object() &&
           std::all_of(map.begin(), map.end(), [](const auto& v) { return v.is_string(); });
}

}  // namespace

base::Result<ViewTable> parse_view_table(std::string_view json) {
    // Refusing repeated keys keeps a second "views" from quietly replacing the first.
    auto parsed = base::parse_file_json(json, base::RepeatedKeys::refused);
    if (!parsed || !parsed->is_object())
        return bad_table("is not a JSON object");
    const base::Json& j = *parsed;
    const auto views = j.find("views");
    const auto labels = j.find("labels");
    const auto prefixes = j.find("prefixes");
    const auto otherwise = j.find("otherwise");
    // The comparison with end must come before the dereference. The first check that fails decides
    // the error.
    if (views == j.end() || !all_text(*views))
        return bad_table("has no list of views");
    if (labels == j.end() || !text_values(*labels))
        return bad_table("has no labels");
    if (prefixes == j.end() || !text_values(*prefixes))
        return bad_table("has no label prefixes");
    if (otherwise == j.end() || !otherwise->is_string())
        return bad_table("has no view for other labels");
    ViewTable t;
    for (const auto& v : *views)
        t.views.push_back(v.get<std::string>());
    for (const auto& [label, view] : labels->items())
        t.labels.emplace(label, view.get<std::string>());
    for (const auto& [prefix, view] : prefixes->items())
        t.prefixes.emplace_back(prefix, view.get<std::string>());
    t.otherwise = otherwise->get<std::string>();
    return t;
}

std::string view_for_label(const ViewTable& table, std::string_view label) {
    // Prefixes are tried before exact labels, and the first match in table order wins: with the
    // prefix "widget-", an exact entry for "widget-clock" would never be reached.
    for (const auto& [prefix, view] : table.prefixes) {
        if (label.starts_with(prefix))
            return view;
    }
    if (auto it = table.labels.find(label); it != table.labels.end())
        return it->second;
    return table.otherwise;
}

base::Status view_built(const ViewTable& table, std::string_view label) {
    const std::string view = view_for_label(table, label);
    if (std::find(table.views.begin(), table.views.end(), view) != table.views.end())
        return {};
    return base::not_available_yet("The " + view + " view");
}

base::Status view_built(const fw::App& app, std::string_view label) {
    const auto& assets = app.context().assets;
    // An app without assets and a build without the table both end as nullopt, and so in the same
    // error.
    auto text = assets ? assets->get(k_view_table_key) : std::nullopt;
    if (!text)
        return bad_table("is missing");
    auto table = parse_view_table(*text);
    if (!table)
        return base::err(table.error());
    return view_built(*table, label);
}

}  // namespace shell::surface
