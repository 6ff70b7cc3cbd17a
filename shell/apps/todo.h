#pragma once
// The to-do list in todo.json.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/result.h"
#include "framework/app.h"

namespace shell::apps {

struct Todo {
    int64_t id = 0;  // creation time in milliseconds; never negative
    std::string text;
    bool done = false;
    bool operator==(const Todo&) const = default;
};
const base::codec::Table& codec_table(const Todo*);

std::filesystem::path todo_path();
// The stored list; a missing or unreadable file reads as empty.
std::vector<Todo> load_todos();
// Trims and cuts the texts to 200 characters, drops empty ones, keeps at most 200 tasks, writes
// through todo.part and sends todo://changed, all under one lock; answers the saved list.
base::Result<std::vector<Todo>> save_todos(fw::App& app, const std::vector<Todo>& items);
std::string todos_json(const std::vector<Todo>& items);

}  // namespace shell::apps
