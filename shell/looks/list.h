#pragma once
// The looks list: the built-in looks, then the user's own; every lookup of a look goes through it.
#include <optional>
#include <string_view>
#include <vector>

#include "shell/settings/look.h"

namespace shell::looks {

// Never fails: whatever can't be read is left out.
std::vector<settings::Look> list_looks();
// The first look of list_looks with exactly this id.
std::optional<settings::Look> find_look(std::string_view id);

// Own looks by their Unicode lower-cased names, compared as UTF-8 bytes; equal names keep their
// order.
void sort_looks_by_name(std::vector<settings::Look>& looks);

// The looks_list answer: the compact JSON array of every look.
std::string looks_json(const std::vector<settings::Look>& looks);

}  // namespace shell::looks
